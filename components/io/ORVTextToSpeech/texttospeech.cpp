// Text to speech: every text that arrives is spoken, one after the other,
// with a voice chosen by name from the installed ones. The texts wait in the
// component's queue (the process's speaker, platform/sound/speech.h) while
// the project is edited and are spoken while it runs; a stop cuts off the
// text being spoken and empties the queue. What cannot be spoken in full
// (a text over 64 KiB, texts beyond the queue's hundred, those a stop
// leaves) is said in the event log. The voice menu opens on the host's
// settings command.
#include <QMenu>

#include <memory>
#include <string>
#include <vector>

#include "components/io/common/filecheck.h"
#include "framework/glue/module.h"
#include "framework/menuplace.h"
#include "framework/orvbasicole.h"
#include "platform/sound/speech.h"
#include "platform/win/window.h"

using namespace orv::proto;

namespace {

constexpr orv::win::UINT kCommand = 0x0111;  // WM_COMMAND
constexpr int kFirstVoiceCommand = 1000;
constexpr int kLastVoiceCommand = 1300;

constexpr orv::kit::In<std::string> kText{
    {.id = 1, .name = "Вход", .comment = "Текст для преобразования", .y = 0.5f, .multiLink = true}};
constexpr const orv::kit::PinHandle* kPins[] = {&kText};
constexpr orv::kit::Shape kShape{.displayName = "Преобразование текста в речь",
                                 .sides = {.left = true, .bottom = true},
                                 .width = 115,
                                 .height = 45,
                                 .version = 0x30001,
                                 .layout = kPins};

}  // namespace

class CORVTextToSpeechCtrl : public COrvBasicOle {
    ORV_DECLARE_MESSAGE_MAP()
    ORV_DECLARE_MEMBERS()

public:
    CORVTextToSpeechCtrl() : COrvBasicOle(kShape) {}
    ~CORVTextToSpeechCtrl() override { Forget(); }

    int OnCreateBlock() override {
        owner_ = static_cast<int>(handle());
        // The voices are read by the design page's instance; one without them speaks with the default voice.
        if (m_viewMode == VIEW_DESIGN) voices_ = orv::sound::Speaker::instance().voices(true);
        // Made, it speaks with the default voice.
        voiceIndex_ = orv::sound::DefaultVoice(voices_);
        ApplyVoice();
        return 0;
    }

    // A loaded name chooses its voice.
    void OnSettingsApplied() override {
        if (!engine_.empty()) voiceIndex_ = FindVoice(engine_);
        ApplyVoice();
    }
    // A name put chooses its voice, or none (the default voice speaks).
    void EngineChanged() { voiceIndex_ = FindVoice(engine_); }

    LRESULT OnRunModeChanged(WPARAM wParam, LPARAM lParam) override {
        COrvBasicOle::OnRunModeChanged(wParam, lParam);
        auto& speaker = orv::sound::Speaker::instance();
        if (Running()) {
            speaker.start(owner_, [caption = Caption](const std::string& what) { orv::io::ReportFileTrouble(caption, what); });
        } else if (owner_) {
            const std::size_t left = speaker.stop(owner_);
            TellDropped();
            if (left > 0) Report("не произнесено текстов при остановке: " + std::to_string(left));
        }
        return 0;
    }

    std::int32_t GetVoiceIndex() { return voiceIndex_; }
    // A voice of the list chosen by its place, as from the menu; any other
    // place chooses none (the default voice speaks).
    void SetVoiceIndex(std::int32_t index) {
        if (index >= 0 && static_cast<std::size_t>(index) < voices_.size()) {
            voiceIndex_ = index;
            engine_ = voices_[static_cast<std::size_t>(index)].name;
        } else {
            voiceIndex_ = -1;
        }
        ApplyVoice();
        SetModifiedFlag();
    }
    void AboutBox() { orv::glue::showAboutBox(); }

    std::string text_;
    std::string engine_;

protected:
    // Every text is queued, in a run and in edit mode alike.
    void OnText(const std::string& text) {
        text_ = text;
        if (!owner_) return;
        orv::sound::SpeakableText speakable = orv::sound::MakeSpeakable(text);
        const bool cut = speakable.cut;
        if (!orv::sound::Speaker::instance().say(owner_, std::move(speakable))) {
            if (dropped_++ == 0)
                Report("очередь речи полна (" + std::to_string(orv::sound::kMaxQueuedTexts) +
                       " текстов): новые тексты отбрасываются");
            return;
        }
        TellDropped();
        if (cut)
            Report("текст длиной " + std::to_string(text.size()) + " байт произносится до " +
                   std::to_string(orv::sound::kMaxSpokenBytes) + " байт");
    }

    // The voice menu under the component, the current voice checked.
    LRESULT OnEditSettings(WPARAM, LPARAM) {
        if (voices_.empty()) return 0;
        QMenu menu;
        const orv::win::HWND self = handle();
        const int last = std::min<int>(static_cast<int>(voices_.size()), kLastVoiceCommand - kFirstVoiceCommand + 1);
        for (int i = 0; i < last; ++i) {
            QAction* item = menu.addAction(QString::fromStdString(voices_[static_cast<std::size_t>(i)].name));
            item->setCheckable(true);
            item->setChecked(i == voiceIndex_);
            const auto command = static_cast<WPARAM>(kFirstVoiceCommand + i);
            QObject::connect(item, &QAction::triggered, &menu, [self, command] { orv::win::PostMessage(self, kCommand, command, 0); });
        }
        QPoint at;
        if (m_viewMode == VIEW_DESIGN) {
            std::int32_t vertical = 0, horizontal = 0;
            fire(EV_GetViewScrollPosition, &vertical, &horizontal);
            at = DesignPageMenuPoint(m_parentWindow, m_left, m_top, m_height, horizontal, vertical);
        } else {
            at = WindowPointOnScreen(self, QPoint(0, m_height));
        }
        menu.exec(at);
        return 0;
    }

    // A voice chosen from the menu.
    LRESULT OnCommand(WPARAM wParam, LPARAM) {
        const int command = orv::win::LOWORD(static_cast<std::intptr_t>(wParam));
        const int index = command - kFirstVoiceCommand;
        if (command < kFirstVoiceCommand || command > kLastVoiceCommand || index >= static_cast<int>(voices_.size()))
            return 0;
        SetVoiceIndex(index);
        return 0;
    }

    void OnClose(std::uint32_t saveOption) override {
        Forget();
        COrvBasicOle::OnClose(saveOption);
    }

private:
    int FindVoice(const std::string& name) const {
        for (std::size_t i = 0; i < voices_.size(); ++i)
            if (voices_[i].name == name) return static_cast<int>(i);
        return -1;
    }
    void ApplyVoice() {
        if (!owner_) return;
        const bool known = voiceIndex_ >= 0 && static_cast<std::size_t>(voiceIndex_) < voices_.size();
        orv::sound::Speaker::instance().setVoice(owner_, known ? voices_[static_cast<std::size_t>(voiceIndex_)].identifier : "");
    }
    void TellDropped() {
        if (dropped_ == 0) return;
        Report("отброшено текстов при полной очереди: " + std::to_string(dropped_));
        dropped_ = 0;
    }
    void Report(const std::string& what) { orv::io::ReportFileTrouble(Caption, what); }
    void Forget() {
        if (!owner_) return;
        orv::sound::Speaker::instance().forget(owner_);
        owner_ = 0;
    }

    int owner_ = 0;  // the component's window, its name with the speaker
    std::int32_t voiceIndex_ = -1;
    std::vector<orv::sound::Voice> voices_;
    std::size_t dropped_ = 0;
};

ORV_BEGIN_MESSAGE_MAP(CORVTextToSpeechCtrl, COrvBasicOle)
ORV_ON_MESSAGE(WM_ORV_EDIT_SETTINGS, &CORVTextToSpeechCtrl::OnEditSettings)
ORV_ON_MESSAGE(kCommand, &CORVTextToSpeechCtrl::OnCommand)
ORV_END_MESSAGE_MAP()

ORV_BEGIN_MEMBERS(CORVTextToSpeechCtrl, COrvBasicOle)
ORV_ON(kText, OnText)
ORV_PROP(1, "SpeechText", text_, "Текст")
ORV_PROP_NOTIFY(2, "SpeechEngine", engine_, "Голосовой модуль", EngineChanged, .since = 0x30001)
ORV_DISP_PROPERTY_EX(3, "VoiceIndex", GetVoiceIndex, SetVoiceIndex)
ORV_DISP_METHOD(orv::com::DISPID_ABOUTBOX, "AboutBox", AboutBox)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(CORVTextToSpeechCtrl)
