#include "designtest.h"

#include "platform/win/window.h"

using namespace orv::proto;
using orv::com::Variant;

namespace designtest {

ORV_BEGIN_MESSAGE_MAP(Part, COrvBasicOle)
ORV_ON_MESSAGE(orv::win::WM_CREATE, &Part::OnCreate)
ORV_END_MESSAGE_MAP()

orv::win::LRESULT Part::OnCreate(WPARAM, LPARAM lParam) {
    if (OnCreateBase(reinterpret_cast<const orv::win::CreateParams*>(lParam), progId_) == -1) return -1;
    SetDefaultCaption(progId_);
    SetStandardSize(62, 52, 62, 52, true);
    return 0;
}

orv::com::Guid addPart(hosttest::TestClasses& classes, const std::string& progId) {
    return classes.add(progId, [progId] { return orv::com::Ref<COleControl>(new Part(progId)); });
}

ORV_BEGIN_MESSAGE_MAP(SettingsPart, Part)
ORV_ON_MESSAGE(WM_ORV_EDIT_SETTINGS, &SettingsPart::OnEditSettings)
ORV_END_MESSAGE_MAP()

orv::com::Guid addSettingsPart(hosttest::TestClasses& classes, const std::string& progId) {
    return classes.add(progId, [progId] { return orv::com::Ref<COleControl>(new SettingsPart(progId)); });
}

DesignFixture::DesignFixture() {
    model.SetComponentClasses(&classes);
    partClsid = addPart(classes, "CV.Part.1");
    frameWindow = std::make_unique<orv::win::Window>();
    frameWindow->create(0, {0, 0, 800, 600}, 0, "frame");
    view = std::make_unique<orv::design::CCorvane2View>(context);
    view->Create(frameWindow->handle(), nullptr);
    view->OnClientResized(800, 600);
}

DesignFixture::~DesignFixture() {
    model.RemoveAllRecords();
    view.reset();
    frameWindow.reset();
    orv::win::processPostedMessages();
}

int DesignFixture::place(ModelRect rect, std::initializer_list<PinSpec> pins, const std::string& caption) {
    const int index = model.CreateComponentFromFile(view.get(), false, "CV.Part.1", orv::com::Guid::create(), partClsid);
    ComponentRecord* r = model.Record(index);
    if (!r || !r->control) return -1;
    model.loading = true;
    for (const PinSpec& p : pins)
        r->SetPin(p.id, p.name, p.comment, p.direction == PIN_OUTPUT ? 1.0f : (p.direction == PIN_INPUT ? 0.0f : 0.5f),
                  p.y, p.direction, p.pinType, 0, p.first, false);
    model.loading = false;
    r->rect = r->startRect = r->dragRect = rect;
    r->wideBox = rect.width() == 180;
    r->caption = caption;
    model.SetUniqueIdent(index, std::int32_t(r->control->handle()));
    return index;
}

int DesignFixture::block(int left, int top, int width, int height) {
    return place({left, top, left + width, top + height},
                 {{1, PIN_INPUT, 2, 0.5f, "In", "Вход"}, {2, PIN_OUTPUT, 1, 0.5f, "Out", "Выход"}});
}

int DesignFixture::groupBox(ModelRect rect) {
    const int index = model.AddGroupBox(view.get(), 0, 0);
    ComponentRecord* r = model.Record(index);
    r->rect = r->startRect = r->dragRect = rect;
    return index;
}

int DesignFixture::link(int a, int firstPin, int b, int secondPin) {
    model.BeginLink(a, firstPin);
    const int index = model.currentLink;
    if (!model.CreateLink(a, b, secondPin)) return -1;
    return index;
}

void DesignFixture::select(std::initializer_list<int> indices) {
    model.ClearSelection();
    for (int i : indices) {
        model.selection.push_back(i);
        model.Record(i)->selected = true;
    }
}

QPoint DesignFixture::at(float x, float y) const {
    const orv::design::PointF p = view->camera().toWindow({x, y});
    return {int(std::lround(p.x)), int(std::lround(p.y))};
}

}  // namespace designtest
