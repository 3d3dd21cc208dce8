// The 3D model view: a test object's 3DS model on the operator page with its
// sensors as spheres, each coloured by the value on its pin, and the mesh
// around them painted with the sensors' colours. The operator turns the model
// with the mouse, zooms with Ctrl and the wheel, places sensors and lights
// with the keys; the arrangement is kept in the info file, and a value on the
// "Сохранить" pin writes the view to a BMP file.
//
// Threads: the loader reads the model and hands it over by a posted message;
// the colouring thread paints the mesh once a second. Both end before the
// mesh they use is freed; one lock guards the mesh and the sensors, and the
// colouring thread takes it only to copy what it reads and to hand over the
// colours it made (its corner lists are its own), so the window never waits
// for a pass.
//
// The info file and the snapshot are written only where the settings allow
// components to write (platform/fileio/writecheck.h), never over a file of
// another kind; the info file only when the arrangement differs from what
// the file holds.

#include <QFileDialog>
#include <QImage>
#include <QPainter>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <filesystem>
#include <stop_token>
#include <thread>

#include "components/plots/common/model3d/arcball.h"
#include "components/plots/common/model3d/bmp.h"
#include "components/plots/common/model3d/colouring.h"
#include "components/plots/common/model3d/modelinfo.h"
#include "components/plots/common/model3d/reader3ds.h"
#include "components/plots/common/model3d/scene.h"
#include "framework/eventlog.h"
#include "framework/glue/module.h"
#include "framework/orvpath.h"
#include "platform/fileio/readfile.h"
#include "platform/fileio/writecheck.h"
#include "platform/ole/controlinput.h"
#include "framework/painting.h"
#include "framework/visual.h"
#include "platform/win/clock.h"
#include "platform/win/window.h"

using namespace orv::proto;
using namespace orv::model3d;
using orv::win::LPARAM;
using orv::win::LRESULT;
using orv::win::WPARAM;

namespace {

constexpr const char* kDisplayName = "3D-Моделирование";
// A value of 1 on the first pin saves the view; each sensor's value arrives
// on a pin of its own. The property-manager pin stands second, before the
// sensors' pins, where projects link it.
constexpr orv::kit::In<std::int32_t> kSave{
    {.id = 1, .name = "Сохранить", .comment = "Сохранить картинку в *.BMP файл", .multiLink = true}};
// countProperty is the number of SensorCount in the member map at the end of the file; the two
// have to change together, or the pin count follows another property.
constexpr orv::kit::InGroup<float> kSensors{{.name = "Данные %d", .comment = "Данные для датчика %d"},
                                            {.countProperty = 3, .pitch = 16, .margin = 36, .shapeCount = 1}};
constexpr const orv::kit::PinHandle* kPins[] = {&kSave, &orv::kit::kManagerPin, &kSensors};
constexpr orv::kit::Shape kShape{.displayName = kDisplayName,
                                 .sides = {.left = true, .bottom = true},
                                 .width = 115,
                                 .height = 52,
                                 .version = 0x10000,
                                 .managerPin = false,
                                 .layout = kPins};

// Messages to the view's own window.
constexpr orv::win::UINT WM_GLVIEW_REDRAW = 0x406;
// Both this message and the load request carry the generation they were made for in WPARAM. The
// handlers compare it with generation_ and drop a message that was queued before the model was
// changed or unloaded.
constexpr orv::win::UINT WM_GLVIEW_MODEL_LOADED = 0x407;
constexpr orv::win::UINT WM_GLVIEW_LOAD_MODEL = 0x408;
constexpr orv::win::UINT WM_GLVIEW_COLOURS_READY = 0x409;

// A wheel turn starts ten steps 20 ms apart, about 200 ms in all. Each step changes the depth by
// one percent point, so a full run goes from 50 to 40 or from 50 to 60.
constexpr std::uintptr_t kZoomTimer = 0x404;
constexpr int kZoomSteps = 10;
constexpr unsigned kZoomStepMs = 20;
constexpr std::int64_t kDigitPauseMs = 250;
constexpr auto kColourPause = std::chrono::milliseconds(1000);
// A test object with more sensors than this is no model of one.
constexpr int kMaxSensors = 1000;
constexpr int kMaxLights = 8;

// Windows virtual key codes. Letters and the digits of the main row have the codes of their ASCII
// characters, which is why OnKeyUp can compare a key with '0' and '9' and use it as a character.
constexpr orv::win::UINT WM_KEYDOWN = 0x0100, WM_KEYUP = 0x0101;
constexpr WPARAM VK_CONTROL = 0x11, VK_SPACE = 0x20, VK_LEFT = 0x25, VK_UP = 0x26, VK_RIGHT = 0x27, VK_DOWN = 0x28,
                 VK_ADD = 0x6B, VK_SUBTRACT = 0x6D, VK_S = 0x53, VK_L = 0x4C;

const std::uint32_t kSelected = Rgb(255, 128, 128);

// A file the view did not write: said in the system's log, never in a box.
void LogRefusedWrite(const std::string& caption, const std::string& path, orv::fileio::WriteCheck why) {
    orv::eventlog::reportEvent({.source = orv::eventlog::kSourceOrv,
                                .type = orv::eventlog::EVENTLOG_WARNING_TYPE,
                                .category = 0,
                                .eventId = orv::eventlog::kEventIdOrv,
                                .strings = {caption + ": файл " + path + " не записан: " +
                                            orv::fileio::WriteCheckText(why)}});
}

// A BMP file: its two letters "BM" and a header after them.
bool IsBmpFile(const std::filesystem::path& path) {
    orv::fileio::ReadStatus status;
    std::uint64_t size = 0;
    const int fd = orv::fileio::OpenForReading(path, std::uint64_t(1) << 40, status, &size);
    // A file that can't be opened counts as no BMP, so SaveSnapshot's check gets the answer
    // "another kind" for it.
    if (fd < 0) return false;
    char head[2] = {};
    // A plain BMP starts with a 14-byte file header and a 40-byte info header, so anything shorter
    // than 54 bytes is turned down before a read is tried.
    const bool bmp = size >= 54 && ::read(fd, head, 2) == 2 && head[0] == 'B' && head[1] == 'M';
    ::close(fd);
    return bmp;
}

// The model as the loader hands it over.
struct Loaded {
    // The loader thread fills this and the window thread takes the mesh out. There is no lock on
    // it: OnModelLoaded joins the loader first, so the two never touch it at the same time.
    FlatMesh mesh;
    std::string problem;
};

}  // namespace

// A model goes through the view by messages: UnloadModel posts the load request, OnLoadModel
// starts the loader, the loader posts its result, OnModelLoaded takes the mesh and starts the
// colouring thread, and that thread posts after each pass so that the window redraws. Mouse, keys
// and properties change the arrangement directly; whatever changes which sensors colour which
// corners sets reassign_, and the next pass picks it up. The lock is not recursive, so a method
// that holds it may call only helpers that don't take it.
class CORVGLModelViewCtrl : public COrvVisualOle {
    ORV_DECLARE_MEMBERS()
    ORV_DECLARE_MESSAGE_MAP()
public:
    CORVGLModelViewCtrl() : COrvVisualOle(kShape) {}
    // The colouring thread works on this object's members, so it has to end before the first of
    // them is destroyed.
    ~CORVGLModelViewCtrl() override { StopThreads(); }

    void AboutBox() { orv::glue::showAboutBox(); }

    // ---- properties -----------------------------------------------------------------
    std::string GetModelFileName() { return modelFile_; }
    void SetModelFileName(const std::string& v) {
        if (v != modelFile_) {
            modelFile_ = v;
            // The reload happens only for a file that is there. With a missing one the old mesh
            // stays in memory, but OnDraw tests the file as well and shows the prompt instead of
            // the model.
            if (Operator() && IsExistingFile(MakeAbsolutePath(modelFile_))) UnloadModel(true);
            Redraw();
        }
        SetModifiedFlag();
    }
    std::string GetInfoFileName() { return infoFile_; }
    void SetInfoFileName(const std::string& v) {
        if (v != infoFile_) {
            infoFile_ = v;
            // Does nothing outside the operator view; there the name is only stored.
            ReadInfoFile();
        }
        SetModifiedFlag();
    }
    std::int32_t GetSensorCount() { return sensorCount_; }
    // The kit declares the sensors' pins again for the new count.
    void SetSensorCount(std::int32_t v) {
        // Growing the list keeps the sensors already placed and adds default ones at the end;
        // shrinking drops the last ones. A selection that now points past the end does no harm, as
        // Move checks it against the list.
        sensorCount_ = std::clamp(v, 1, kMaxSensors);
        {
            std::lock_guard lock(mutex_);
            sensors_.resize(std::size_t(sensorCount_));
        }
        Redraw();
        SetModifiedFlag();
    }
    orv::com::VariantBool GetSensorVisibility() { return orv::com::toVariantBool(sensorVisible_); }
    void SetSensorVisibility(orv::com::VariantBool v) {
        sensorVisible_ = orv::com::fromVariantBool(v);
        // While the view is not running, Spheres draws the sensors whatever this flag says, so a
        // redraw would change nothing.
        if (Running()) Redraw();
        SetModifiedFlag();
    }
    float GetSensorSize() { return sensorSize_; }
    void SetSensorSize(float v) {
        // std::clamp passes a NaN through, because every comparison with it is false. The test
        // keeps the old size instead.
        sensorSize_ = std::isnan(v) ? sensorSize_ : std::clamp(v, 0.1f, 100.0f);
        Redraw();
        SetModifiedFlag();
    }
    float GetMaxSensorVal() { return scale_.maxValue; }
    void SetMaxSensorVal(float v) {
        // The maximum can't fall below the minimum, nor the minimum rise above the maximum. The
        // order of the two setters therefore matters: from 0..1 to 5..10, setting the minimum
        // first stops it at 1 and ends with 1..10, while setting the maximum first gives 5..10.
        if (!std::isnan(v)) scale_.maxValue = std::max(v, scale_.minValue);
        Rescale();
    }
    float GetMinSensorVal() { return scale_.minValue; }
    void SetMinSensorVal(float v) {
        if (!std::isnan(v)) scale_.minValue = std::min(v, scale_.maxValue);
        Rescale();
    }
    float GetSpotSizeProcent() { return float(spotPercent_.load()); }
    void SetSpotSizeProcent(float v) {
        // The fraction is dropped: 12.7 is kept as 12, and the getter returns 12.
        if (!std::isnan(v)) spotPercent_ = int(std::clamp(v, 0.1f, 100.0f));
        SetModifiedFlag();
    }
    std::int32_t GetLightCount() { return lightCount_; }
    void SetLightCount(std::int32_t v) {
        lightCount_ = std::clamp(v, 1, kMaxLights);
        // Added lights start at twice the mesh's highest corner, outside the model; lights already
        // there keep their places. The lock covers only the read of the mesh, since the colouring
        // thread doesn't use lights_.
        const Vec3 at = [&] {
            std::lock_guard lock(mutex_);
            return Vec3{2 * mesh_.highest.x, 2 * mesh_.highest.y, 2 * mesh_.highest.z};
        }();
        lights_.resize(std::size_t(lightCount_), at);
        Redraw();
        SetModifiedFlag();
    }
    orv::com::VariantBool GetLightVisibility() { return orv::com::toVariantBool(lightVisible_); }
    void SetLightVisibility(orv::com::VariantBool v) {
        lightVisible_ = orv::com::fromVariantBool(v);
        if (Running()) Redraw();
        SetModifiedFlag();
    }
    std::string GetSavePictureFile() { return pictureFile_; }
    void SetSavePictureFile(const std::string& v) {
        pictureFile_ = v;
        // A name that comes through the property was not confirmed by the operator, so
        // SaveSnapshot has to check the path before it writes there.
        pictureChosen_ = false;
        SetModifiedFlag();
    }

    // ---- framework hooks ----------------------------------------------------------------
    int OnCreateBlock() override {
        SetStandardSize(115, 52, 400, 400, true);
        {
            std::lock_guard lock(mutex_);
            sensors_.resize(std::size_t(sensorCount_));
        }
        orv::ole::SetTakesFocus(*this, true);  // the arrow and zoom keys
        // Bounds to start with; OnSize replaces them with the real picture size in the operator
        // view. The ball needs the size to turn mouse positions into a rotation.
        arcball_.SetBounds(400, 400);
        return 0;
    }

    void OnSize(std::uint32_t type, int cx, int cy) override {
        COrvVisualOle::OnSize(type, cx, cy);
        if (Operator()) {
            // Asked after the base class has handled the new size, so that the ball and the
            // picture agree.
            const QSize size = PictureSize();
            arcball_.SetBounds(size.width(), size.height());
            Redraw();
        }
    }

protected:
    void OnClose(std::uint32_t saveOption) override {
        if (Operator()) {
            WriteInfoFile();
            UnloadModel(false);
        }
        // Needed for a view that is not the operator's. After UnloadModel it finds no thread to
        // join and only raises generation_, which makes any load message still queued stale.
        StopThreads();
        if (handle()) orv::win::KillTimer(handle(), kZoomTimer);
        COrvVisualOle::OnClose(saveOption);
    }

    void OnDraw(QPainter& painter) override {
        if (!Operator()) return;
        const QSize size = PictureSize();
        if (loaded_ && !unloading_ && IsExistingFile(MakeAbsolutePath(modelFile_))) {
            // The scene is drawn in memory and then copied to the painter. QImage only refers to
            // the renderer's pixels and doesn't copy them, so the renderer must live until
            // drawImage returns.
            SceneRenderer renderer;
            RenderScene(renderer, size.width(), size.height());
            const QImage image(reinterpret_cast<const uchar*>(renderer.pixels().data()), renderer.width(),
                               renderer.height(), QImage::Format_RGB32);
            painter.drawImage(0, 0, image);
            return;
        }
        const QRect area(0, 0, size.width(), size.height());
        painter.fillRect(area, QColor(90, 90, 90));
        painter.setFont(orv::paint::MakeFont("Arial", 18, 1 | 2));
        painter.setPen(QColor(20, 20, 128));
        // The order of the tests decides the text: unloading comes first, then a missing file, and
        // what is left is a file that exists but whose mesh has not arrived yet.
        const char* text = unloading_                                          ? "Удаление модели ..."
                           : !IsExistingFile(MakeAbsolutePath(modelFile_)) ? "Загрузите модель ..."
                                                                               : "Загрузка модели ...";
        orv::paint::DrawText(painter, area.adjusted(2, 2, -2, -2), QString::fromUtf8(text), orv::paint::Place::Centre,
                             orv::paint::Place::Centre);
    }

private:
    bool Operator() const { return m_viewMode == VIEW_OPERATOR; }

    // ---- pins -----------------------------------------------------------------------
    // Fewer sensors: the host is told that every pin from the new count's
    // number up to the last old one is gone, then the pins that stay are
    // declared again.
    void ForgetPins(int, int last) override { COrvVisualOle::ForgetPins(GroupSize(kSensors), last); }
    // Each arriving 1 writes a picture, even when the value before it was 1 too; other values do
    // nothing.
    void OnSave(std::int32_t v) {
        if (Operator() && v == 1) SaveSnapshot();
    }
    // Only a float gives a sensor its value.
    void OnSensor(int index, float v, const orv::kit::Arrival& a) {
        if (isFloatValueType(a.valueType)) SetSensorValue(index, v);
    }

    // ---- sensors --------------------------------------------------------------------------
    void SetSensorValue(int index, float x) {
        // No redraw is asked for here. The new colour shows with the next one, at the latest when
        // the running colouring thread reports its pass, so fast pins don't flood the window with
        // drawing.
        std::lock_guard lock(mutex_);
        // The info file can replace the list with one of another length than the pin count, so the
        // index is checked against the list itself and not against sensorCount_.
        if (index < 0 || std::size_t(index) >= sensors_.size()) return;
        Sensor& s = sensors_[std::size_t(index)];
        s.value = scale_.Clamp(x);
        s.colour = scale_.Colour(s.value);
    }

    void Rescale() {
        {
            std::lock_guard lock(mutex_);
            for (Sensor& s : sensors_) {
                // The clamped value replaces the stored one. A sensor at 80 becomes 50 when the
                // maximum drops to 50, and stays 50 when the maximum goes back to 100, until its
                // pin delivers again.
                s.value = scale_.Clamp(s.value);
                s.colour = scale_.Colour(s.value);
            }
        }
        reassign_ = true;
        SetModifiedFlag();
    }

    // ---- the info file ----------------------------------------------------------------------
    void ReadInfoFile() {
        if (!Operator()) return;
        const std::string path = MakeAbsolutePath(infoFile_);
        if (!IsExistingFile(path)) return;
        // Read works on a local copy, so a file that fails to read leaves the arrangement on the
        // screen as it was.
        ModelInfo info = CurrentInfo();
        if (!ModelInfoFile::Read(path, info)) return;
        // Remembered for WriteInfoFile, which compares the arrangement at closing with it.
        onDisk_ = info;
        onDiskPath_ = path;
        offset_ = info.offset;
        percentDepth_ = info.percentDepth;
        rotateX_ = info.rotateX;
        rotateY_ = info.rotateY;
        arcball_.SetRotation(info.rotation);
        {
            std::lock_guard lock(mutex_);
            sensors_.clear();
            // Only the places come from the file. Value 0 and pure red stand until the sensor's
            // pin delivers or the scale changes.
            for (const Vec3& p : info.sensors) sensors_.push_back({p, kPureRed, 0.0f});
        }
        lights_ = info.lights;
        Redraw();
    }

    // Gathers the arrangement in the form the file uses. It takes the lock itself, so callers must
    // not hold it; only the sensors need it, the other parts are not touched by the threads.
    ModelInfo CurrentInfo() {
        ModelInfo info;
        info.offset = offset_;
        info.percentDepth = percentDepth_;
        info.rotateX = rotateX_;
        info.rotateY = rotateY_;
        info.rotation = arcball_.rotation();
        {
            std::lock_guard lock(mutex_);
            for (const Sensor& s : sensors_) info.sensors.push_back(s.position);
        }
        info.lights = lights_;
        return info;
    }

    void WriteInfoFile() {
        const std::string path = MakeAbsolutePath(infoFile_);
        if (path.empty()) return;
        const ModelInfo info = CurrentInfo();
        // All four conditions have to hold to skip the write: a changed file name or a file
        // deleted in the meantime leads to a new file even when the arrangement is the same.
        if (onDisk_ && onDiskPath_ == path && *onDisk_ == info && IsExistingFile(path)) return;  // nothing new
        const auto check = orv::fileio::CheckWrite(path, [](const std::filesystem::path& p) {
            return ModelInfoFile::IsInfoFile(p.string());
        });
        if (check != orv::fileio::WriteCheck::Allowed) {
            LogRefusedWrite(Caption, path, check);
            return;
        }
        // onDisk_ changes only after a successful write, so after a failed one the next call still
        // sees a difference and tries again.
        if (ModelInfoFile::Write(path, info)) {
            onDisk_ = info;
            onDiskPath_ = path;
        }
    }

    // ---- loading ---------------------------------------------------------------------------
    void UnloadModel(bool reload) {
        unloading_ = true;
        loaded_ = false;
        colouringRun_ = false;
        StopThreads();
        if (!zoomIdle_ && handle()) orv::win::KillTimer(handle(), kZoomTimer);
        zoomIdle_ = true;
        {
            std::lock_guard lock(mutex_);
            mesh_ = FlatMesh{};
        }
        // The value for a view without a model; OnModelLoaded sets it from the mesh.
        depthBase_ = 100000.0f;
        unloading_ = false;
        Redraw();
        // Raising the number once more makes this request the only valid one. Starting from 0, a
        // first change posts 2 and a second one posts 4; when message 2 arrives, generation_ is
        // already 4 and OnLoadModel ignores it.
        if (reload && handle()) orv::win::PostMessage(handle(), WM_GLVIEW_LOAD_MODEL, WPARAM(++generation_), 0);
    }

    // Ends the loader and the colouring thread; nothing of the mesh is in use after it.
    void StopThreads() {
        // Must not be called with mutex_ held: the colouring thread takes that lock during a pass,
        // and the join would wait for it forever.
        colouringRun_ = false;
        if (colourer_.joinable()) {
            // The stop request also wakes the thread from its pause between passes, so the join
            // doesn't wait out the full second.
            colourer_.request_stop();
            colourer_.join();
        }
        if (loader_.joinable()) {
            // The loader looks at the request only after the reader is done, so this join can last
            // as long as the rest of the file takes to read.
            loader_.request_stop();
            loader_.join();
        }
        // A result the loader posted just before it ended may still be in the queue; the new
        // number makes OnModelLoaded drop it.
        ++generation_;
    }

    LRESULT OnLoadModel(WPARAM generation, LPARAM) {
        // Besides a stale number, a model that is already loaded ends the request, so one file is
        // not read twice.
        if (std::uint64_t(generation) != generation_ || loaded_) return 0;
        const std::string path = MakeAbsolutePath(modelFile_);
        // Shared by the view and the loader: whichever lets go last frees it, so the loader can
        // finish its writing even if the view has dropped its side.
        auto result = std::make_shared<Loaded>();
        loaded_result_ = result;
        const orv::win::HWND window = handle();
        // Everything is captured by value and this is not among it, so the loader never touches
        // the view; the shared result and the posted message are its only ways back.
        loader_ = std::jthread([path, result, window, generation](std::stop_token stop) {
            C3dsReader reader;
            model3dsS model;
            reader.Read(path, model);  // a file that does not read leaves an empty model
            result->problem = reader.problem();
            if (stop.stop_requested()) return;
            result->mesh = FlattenModel(model);
            if (!stop.stop_requested()) orv::win::PostMessage(window, WM_GLVIEW_MODEL_LOADED, generation, 0);
        });
        return 0;
    }

    LRESULT OnModelLoaded(WPARAM generation, LPARAM) {
        if (std::uint64_t(generation) != generation_ || !loaded_result_) return 0;
        // The message is the loader's last step, so the join is short. After it, everything the
        // loader wrote into the result is visible to this thread.
        if (loader_.joinable()) loader_.join();
        {
            std::lock_guard lock(mutex_);
            mesh_ = std::move(loaded_result_->mesh);
        }
        loaded_result_.reset();
        // The depth base follows the model's height; a model lying wholly
        // below z = 0 takes its size instead, or the eye would sit inside it.
        const float extent = float(std::max({mesh_.highest.x - mesh_.lowest.x, mesh_.highest.y - mesh_.lowest.y,
                                             mesh_.highest.z - mesh_.lowest.z}));
        // With a highest z of 20 the base is 100. A model from z = -30 to -10 whose largest extent
        // is 40 gets 200. An empty model, with no extent, keeps 100000.
        depthBase_ = mesh_.highest.z > 0 ? 5 * mesh_.highest.z : extent > 0 ? 5 * extent : 100000.0f;
        loaded_ = true;
        // Set before the thread starts, because its loop tests this flag first and would end at
        // once.
        colouringRun_ = true;
        reassign_ = true;  // the new mesh's corners list no sensor yet
        StartColouring();
        Redraw();
        return 0;
    }

    void StartColouring() {
        const orv::win::HWND window = handle();
        colourer_ = std::jthread([this, window](std::stop_token stop) {
            // This mutex and condition serve only as a pause that a stop request can cut short.
            // Nobody notifies the condition, and its predicate is always false, so the wait ends
            // by time or by the request.
            std::mutex pauseMutex;
            std::condition_variable_any pause;
            // Read once for the thread's whole life: the mesh is replaced only after this thread
            // has been joined.
            const double diagonal = [&] {
                std::lock_guard lock(mutex_);
                return mesh_.diagonal();
            }();
            // The corner lists are this thread's own; what it reads of the
            // view it copies under the lock, and it works without it.
            CornerSensors lists;
            std::vector<Vec3> corners;
            std::vector<Sensor> sensors;
            std::vector<float> colours;
            while (colouringRun_ && !stop.stop_requested()) {
                // Reading and clearing in one step means a request made while this pass runs is
                // not lost; the next pass sees it.
                const bool reassign = reassign_.exchange(false);
                {
                    std::lock_guard lock(mutex_);
                    // The corner positions are copied only for a pass that needs them; a plain
                    // colouring pass works from the lists and a fresh copy of the sensors.
                    if (reassign) corners = mesh_.positions;
                    sensors = sensors_;
                }
                if (reassign) {
                    // A pass that assigns sensors to corners paints nothing. The colours for the
                    // new lists come with the next pass, after the pause.
                    AssignSensors(corners, sensors, allSensors_, spotPercent_, diagonal, lists, stop);
                    corners = {};
                } else {
                    ColourCorners(lists, sensors, colours);
                    std::lock_guard lock(mutex_);
                    // The swap keeps the time under the lock short, and the old array comes back
                    // to be used for the next pass. A result whose length doesn't fit the mesh is
                    // dropped, so the colours keep matching the corners.
                    if (colours.size() == mesh_.colours.size()) mesh_.colours.swap(colours);
                }
                if (stop.stop_requested()) break;
                // Posted and not called directly, so that the redraw happens on the window's own
                // thread.
                orv::win::PostMessage(window, WM_GLVIEW_COLOURS_READY, 0, 0);
                std::unique_lock lock(pauseMutex);
                pause.wait_for(lock, stop, kColourPause, [] { return false; });
            }
        });
    }

    LRESULT OnColoursReady(WPARAM, LPARAM) {
        Redraw();
        return 0;
    }
    LRESULT OnRedrawMessage(WPARAM, LPARAM) {
        Redraw();
        return 0;
    }

    // ---- drawing ---------------------------------------------------------------------------
    Camera CameraFor(int width, int height) const {
        Camera camera;
        camera.width = std::max(width, 1);
        camera.height = std::max(height, 1);
        camera.transform = arcball_.transform();
        // With a base of 100 and 50 percent the eye stands at 50 and the far plane at 300. The
        // zoom ends at 200 percent, so the eye goes no further than 200, short of the far plane.
        camera.eyeDistance = depthBase_ * percentDepth_ / 100.0f;
        camera.farPlane = 3 * depthBase_;
        return camera;
    }

    // The spheres as drawn: the sensors, then the lights; selected ones pink.
    std::vector<Sphere> Spheres() const {
        // The caller must hold mutex_, as the sensors and the mesh are read here. The order,
        // sensors before lights, is part of the contract: PickSensor turns a place in this list
        // back into an index.
        std::vector<Sphere> spheres;
        if (sensorVisible_ || !Running())
            for (std::size_t i = 0; i < sensors_.size(); ++i)
                spheres.push_back({sensors_[i].position, sensorSize_,
                                   int(i) == selectedSensor_ ? kSelected : sensors_[i].colour});
        if ((lightVisible_ || !Running()) && !lights_.empty()) {
            // A light's radius follows the model: a mean extent of 200 gives 5.
            const float radius = float(mesh_.meanExtent() * 0.025);
            for (std::size_t i = 0; i < lights_.size(); ++i)
                spheres.push_back({lights_[i], radius, int(i) == selectedLight_ ? kSelected : kWhite});
        }
        return spheres;
    }

    void RenderScene(SceneRenderer& renderer, int width, int height) {
        // Held for the whole drawing, because the renderer reads the mesh and its colours
        // directly. Neither Spheres nor CameraFor locks again.
        std::lock_guard lock(mutex_);
        // The flag lets the offset into the corners once; without it every frame would push the
        // model further.
        if (offsetPending_) {
            for (Vec3& p : mesh_.positions) p = {p.x + offset_.x, p.y + offset_.y, p.z + offset_.z};
            offsetPending_ = false;
        }
        // The list can be longer or shorter than lightCount_ after an info file was read, and
        // first() must not ask for more than there is. With a count of 3 and 2 lights both shine;
        // with a count of 2 and 5 lights the first two shine, though Spheres draws all five.
        const std::size_t shining = std::min(std::size_t(lightCount_), lights_.size());
        renderer.Begin(CameraFor(width, height), m_backColor, std::span(lights_).first(shining));
        renderer.DrawSpheres(Spheres());
        renderer.DrawLines(AxisLines(mesh_), 2);
        renderer.DrawMesh(mesh_);
    }

    int PickSensor(int x, int y) {
        std::lock_guard lock(mutex_);
        const QSize size = PictureSize();
        // The same spheres and the same camera as in the drawing, so a click meets what the
        // operator sees.
        const std::vector<Sphere> spheres = Spheres();
        const int hit = PickSphere(CameraFor(size.width(), size.height()), spheres, x, y);
        // Has to repeat the condition Spheres uses for the sensors; if only one of them changes,
        // the indices shift.
        const int sensorsDrawn = (sensorVisible_ || !Running()) ? int(sensors_.size()) : 0;
        // Sensors and lights answer by their place in their own list.
        return hit < sensorsDrawn ? hit : hit - sensorsDrawn;
    }

    void SaveSnapshot() {
        if (pictureFile_.empty()) {
            const QString chosen = QFileDialog::getSaveFileName(
                nullptr, QString(), QString::fromUtf8("Изображение модели.bmp"),
                QString::fromUtf8("Изображение модели (*.bmp);;Все файлы (*.*)"));
            if (chosen.isEmpty()) return;
            pictureFile_ = chosen.toStdString();
            // The ending is added only when the name after the last slash has no dot:
            // "/data/v1.2/view" becomes "/data/v1.2/view.bmp", while "view.png" stays. In a name
            // without a slash, npos + 1 is 0 and the whole name is searched.
            if (!pictureFile_.ends_with(".bmp") && !pictureFile_.ends_with(".BMP") &&
                pictureFile_.find('.', pictureFile_.find_last_of('/') + 1) == std::string::npos)
                pictureFile_ += ".bmp";
            pictureChosen_ = true;  // the operator chose it, and was asked before an overwrite
        }
        const std::string path = MakeAbsolutePath(pictureFile_);
        if (!pictureChosen_) {
            const auto check = orv::fileio::CheckWrite(path, IsBmpFile);
            if (check != orv::fileio::WriteCheck::Allowed) {
                LogRefusedWrite(Caption, path, check);
                return;
            }
        }
        // The frame's fill turns the Windows colour, with red in the lowest byte, into the pixel
        // form with red above green and blue: 0x0000FF becomes 0xFFFF0000. Without a loaded model
        // the file shows just this colour.
        const QSize size = PictureSize();
        const int w = size.width(), h = size.height();
        // The view's picture at the bottom left of a frame 10 pixels larger
        // each way; the rest of the frame in the clear colour.
        std::vector<std::uint32_t> frame(std::size_t(w + 10) * std::size_t(h + 10),
                                         0xFF000000u | (m_backColor & 0xFF) << 16 | (m_backColor & 0xFF00) |
                                             (m_backColor >> 16 & 0xFF));
        if (loaded_ && !unloading_) {
            SceneRenderer renderer;
            RenderScene(renderer, w, h);
            // Rows count from the top, so the ten empty rows lie above the picture and the ten
            // empty columns to its right. For a width of 400 the first row starts at element 10 *
            // 410 = 4100.
            for (int y = 0; y < h; ++y)
                std::copy_n(renderer.pixels().data() + std::size_t(y) * std::size_t(w), w,
                            frame.data() + std::size_t(y + 10) * std::size_t(w + 10));
        }
        WriteBmp24(path, w + 10, h + 10, frame);
    }

    // ---- mouse and keys ------------------------------------------------------------------
    LRESULT OnLButtonDown(WPARAM, LPARAM point) {
        if (!Operator()) return 0;
        dragging_ = true;
        arcball_.Press(orv::win::GET_X_LPARAM(point), orv::win::GET_Y_LPARAM(point));
        return 0;
    }
    LRESULT OnMouseMove(WPARAM, LPARAM point) {
        if (!Operator() || !dragging_) return 0;
        arcball_.Drag(orv::win::GET_X_LPARAM(point), orv::win::GET_Y_LPARAM(point));
        Redraw();
        return 0;
    }
    LRESULT OnLButtonUp(WPARAM, LPARAM point) {
        if (!Operator()) return 0;
        // The release ends a drag and picks as well, so turning the model also sets the selection
        // anew, from the point where the button was let go.
        selectedSensor_ = -1;
        selectedLight_ = -1;
        dragging_ = false;
        selectedSensor_ = PickSensor(orv::win::GET_X_LPARAM(point), orv::win::GET_Y_LPARAM(point));
        Redraw();
        return 0;
    }
    LRESULT OnMouseWheel(WPARAM keys, LPARAM) {
        // The low word has to be exactly the Ctrl flag; with Shift or a mouse button held as well,
        // the turn is ignored.
        if (!Operator() || (keys & 0xFFFF) != orv::win::MK_CONTROL) return 0;
        // The distance is the signed high word: 0xFF88 becomes -120. Only its sign is used, in
        // OnTimerMessage.
        zoomDelta_ = std::int16_t(orv::win::HIWORD(std::intptr_t(keys)));
        // A turn during a running zoom doesn't add steps; it can only reverse the direction of
        // those that are left.
        if (zoomIdle_) {
            zoomIdle_ = false;
            zoomStep_ = 0;
            orv::win::SetTimer(handle(), kZoomTimer, kZoomStepMs);
        }
        return 0;
    }
    LRESULT OnTimerMessage(WPARAM id, LPARAM lParam) {
        // The base class has timers of its own, which must still reach it.
        if (id != kZoomTimer) return OnTimer(id, lParam);
        // A turn forward brings the eye nearer: ten steps take 50 down to 40. The limits keep it
        // from reaching 0, where the eye would stand at the centre.
        percentDepth_ = std::clamp(percentDepth_ + (zoomDelta_ < 0 ? 1.0f : -1.0f), 1.0f, 200.0f);
        Redraw();
        if (++zoomStep_ >= kZoomSteps) {
            orv::win::KillTimer(handle(), kZoomTimer);
            zoomIdle_ = true;
        }
        return 0;
    }

    LRESULT OnKeyDown(WPARAM key, LPARAM) {
        if (!Operator()) return 0;
        if (key == VK_CONTROL) ctrlHeld_ = true;
        else if (key == VK_S) sensorEntry_ = true, selectedLight_ = -1, Redraw();
        else if (key == VK_L) lightEntry_ = true, selectedSensor_ = -1, Redraw();
        return 0;
    }

    // The number typed so far: a digit within the pause after the last one adds to it.
    static int TypeDigit(std::string& typed, char digit, bool continues) {
        // Nine digits fit an int, and a tenth could overflow it, so it starts a new number. "1"
        // and then "2" in time give 12; after a longer pause the "2" stands alone.
        if (!continues || typed.size() >= 9) typed.clear();
        typed += digit;
        int number = 0;
        std::from_chars(typed.data(), typed.data() + typed.size(), number);
        return number;
    }

    LRESULT OnKeyUp(WPARAM key, LPARAM) {
        if (!Operator()) return 0;
        // These are the digits of the main row; the number pad's digits have other codes and are
        // not taken.
        if (key >= '0' && key <= '9') {
            const std::int64_t now = orv::win::Clock::nowMs();
            const bool continues = now - lastDigitMs_ <= kDigitPauseMs;
            lastDigitMs_ = now;
            bool sensors = false;
            {
                std::lock_guard lock(mutex_);
                sensors = !sensors_.empty();
            }
            if (sensorEntry_ && sensors) {
                const int n = TypeDigit(sensorDigits_, char(key), continues);
                // The operator counts from 1 and the list from 0: typing 12 selects index 11, and
                // 0 clears the selection. A number past the end needs no check here, since Move
                // tests the range and Spheres simply colours nothing pink.
                selectedSensor_ = n < 1 ? -1 : n - 1;
                Redraw();
            }
            if (lightEntry_ && !lights_.empty()) {
                const int n = TypeDigit(lightDigits_, char(key), continues);
                selectedLight_ = n < 1 ? -1 : n - 1;
                Redraw();
            }
        } else if (key == VK_SPACE) {
            // Changed before reassign_ is raised, so a pass that sees the request also sees the
            // new choice.
            allSensors_ = !allSensors_;
            reassign_ = true;
            Redraw();
        } else if (key == VK_CONTROL) {
            ctrlHeld_ = false;
        } else if (key == VK_LEFT || key == VK_RIGHT || key == VK_UP || key == VK_DOWN || key == VK_ADD ||
                   key == VK_SUBTRACT) {
            // Moves happen on release, so a key that is held down gives one step and doesn't
            // repeat.
            Move(key);
        }
        return 0;
    }

    void Move(WPARAM key) {
        std::lock_guard lock(mutex_);
        // A valid sensor selection goes before a light; with neither, the whole model moves. The
        // range checks catch a typed number or an old selection that the list no longer has.
        const bool sensor = selectedSensor_ >= 0 && std::size_t(selectedSensor_) < sensors_.size();
        const bool light = !sensor && selectedLight_ >= 0 && std::size_t(selectedLight_) < lights_.size();
        // A sensor of size 2.5 moves by floor(2.5) * 0.5 = 1. Otherwise the step is a fortieth of
        // the mean extent, rounded down, so 5 for an extent of 200; Ctrl makes it 1 for fine
        // placing but has no effect on a sensor.
        const float s = sensor ? std::floor(sensorSize_) * 0.5f
                               : ctrlHeld_ ? 1.0f : std::floor(float(mesh_.meanExtent() * 0.025));
        Vec3 d{};
        switch (key) {
        case VK_LEFT: d.x = -s; break;
        case VK_RIGHT: d.x = s; break;
        case VK_UP: d.y = s; break;
        case VK_DOWN: d.y = -s; break;
        case VK_ADD: d.z = -s; break;
        // Only the six keys OnKeyUp lets through arrive here, so this is the minus key.
        default: d.z = s; break;
        }
        const auto shift = [&d](Vec3& p) { p = {p.x + d.x, p.y + d.y, p.z + d.z}; };
        if (sensor) {
            shift(sensors_[std::size_t(selectedSensor_)].position);
        } else if (light) {
            shift(lights_[std::size_t(selectedLight_)]);
        } else {
            shift(offset_);
            // Corners take the offset at the first drawing; until then only it moves.
            if (!offsetPending_)
                for (Vec3& p : mesh_.positions) shift(p);
            // The sensors go along, so they keep their places on the model; the lights stay where
            // they are.
            for (Sensor& sensorAt : sensors_) shift(sensorAt.position);
        }
        // Distances between corners and sensors may have changed, so the thread's corner lists
        // have to be made again.
        reassign_ = true;
        Redraw();
    }

    // ---- state -------------------------------------------------------------------------------
    std::string modelFile_, infoFile_, pictureFile_;
    std::int32_t sensorCount_ = 1;
    bool sensorVisible_ = true;
    float sensorSize_ = 2.5f;
    SensorScale scale_;
    // Atomic because the colouring thread reads it without the lock.
    std::atomic<int> spotPercent_ = 10;
    std::int32_t lightCount_ = 1;
    bool lightVisible_ = true;

    // Guarded by mutex_: what the colouring thread reads and writes.
    std::mutex mutex_;
    FlatMesh mesh_;
    std::vector<Sensor> sensors_ = std::vector<Sensor>(1);
    // What the info file holds, as last read or written.
    std::optional<ModelInfo> onDisk_;
    // Kept beside onDisk_, since the same arrangement under another file name still has to be
    // written.
    std::string onDiskPath_;
    // True while pictureFile_ comes from the dialog; SetSavePictureFile clears it.
    bool pictureChosen_ = false;

    // Not under mutex_'s protection by need: the colouring thread never reads the lights.
    std::vector<Vec3> lights_;
    Vec3 offset_;
    // The eye's distance in percent of depthBase_; the wheel keeps it between 1 and 200.
    float percentDepth_ = 50.0f;
    // Only carried from the info file back into it, so that a rewrite doesn't lose them; the
    // camera takes its rotation from arcball_.
    float rotateX_ = 0.0f, rotateY_ = 0.0f;
    float depthBase_ = 100000.0f;
    Arcball arcball_;
    int selectedSensor_ = -1, selectedLight_ = -1;
    bool sensorEntry_ = false, lightEntry_ = false;
    std::string sensorDigits_, lightDigits_;
    // Far enough in the past that the first digit typed doesn't count as a continuation.
    std::int64_t lastDigitMs_ = -1000000;
    bool ctrlHeld_ = false;
    std::atomic<bool> allSensors_ = true;
    // Raised by whatever makes the corner lists out of date; the colouring thread clears it when
    // it takes the request.
    std::atomic<bool> reassign_ = false;
    bool offsetPending_ = true;
    bool dragging_ = false;
    int zoomDelta_ = 0;
    int zoomStep_ = 0;
    bool zoomIdle_ = true;

    std::atomic<bool> loaded_ = false, unloading_ = false, colouringRun_ = false;
    // Raised by each stop and each load request; a posted load message is valid only while its
    // number equals this one.
    std::uint64_t generation_ = 0;
    // Holds a value only from the load request until OnModelLoaded takes the mesh.
    std::shared_ptr<Loaded> loaded_result_;
    // The threads are declared last and so destroyed first: even a join in their own destructors
    // would find the members above still alive.
    std::jthread loader_;
    std::jthread colourer_;
};

// The three messages posted by this class are handled here on the window's thread, which is why
// the handlers may change loaded_result_, generation_ and the thread objects without a lock.
ORV_BEGIN_MESSAGE_MAP(CORVGLModelViewCtrl, COrvVisualOle)
ORV_ON_MESSAGE(WM_GLVIEW_REDRAW, &CORVGLModelViewCtrl::OnRedrawMessage)
ORV_ON_MESSAGE(WM_GLVIEW_MODEL_LOADED, &CORVGLModelViewCtrl::OnModelLoaded)
ORV_ON_MESSAGE(WM_GLVIEW_LOAD_MODEL, &CORVGLModelViewCtrl::OnLoadModel)
ORV_ON_MESSAGE(WM_GLVIEW_COLOURS_READY, &CORVGLModelViewCtrl::OnColoursReady)
ORV_ON_MESSAGE(orv::win::WM_TIMER, &CORVGLModelViewCtrl::OnTimerMessage)
ORV_ON_MESSAGE(orv::win::WM_LBUTTONDOWN, &CORVGLModelViewCtrl::OnLButtonDown)
ORV_ON_MESSAGE(orv::win::WM_LBUTTONUP, &CORVGLModelViewCtrl::OnLButtonUp)
ORV_ON_MESSAGE(orv::win::WM_MOUSEMOVE, &CORVGLModelViewCtrl::OnMouseMove)
ORV_ON_MESSAGE(orv::win::WM_MOUSEWHEEL, &CORVGLModelViewCtrl::OnMouseWheel)
ORV_ON_MESSAGE(WM_KEYDOWN, &CORVGLModelViewCtrl::OnKeyDown)
ORV_ON_MESSAGE(WM_KEYUP, &CORVGLModelViewCtrl::OnKeyUp)
ORV_END_MESSAGE_MAP()

ORV_BEGIN_MEMBERS(CORVGLModelViewCtrl, COrvVisualOle)
ORV_ON(kSave, OnSave)
ORV_ON(kSensors, OnSensor)
ORV_DISP_METHOD(orv::com::DISPID_ABOUTBOX, "AboutBox", AboutBox)
ORV_DISP_PROPERTY_EX(1, "ModelFileName", GetModelFileName, SetModelFileName)
ORV_DISP_PROPERTY_EX(2, "InfoFileName", GetInfoFileName, SetInfoFileName)
ORV_DISP_PROPERTY_EX(3, "SensorCount", GetSensorCount, SetSensorCount)
ORV_DISP_PROPERTY_EX(4, "SensorVisibility", GetSensorVisibility, SetSensorVisibility)
ORV_DISP_PROPERTY_EX(5, "SensorSize", GetSensorSize, SetSensorSize)
ORV_DISP_PROPERTY_EX(6, "MaxSensorVal", GetMaxSensorVal, SetMaxSensorVal)
ORV_DISP_PROPERTY_EX(7, "MinSensorVal", GetMinSensorVal, SetMinSensorVal)
ORV_DISP_PROPERTY_EX(8, "SpotSizeProcent", GetSpotSizeProcent, SetSpotSizeProcent)
ORV_DISP_PROPERTY_EX(9, "LightCount", GetLightCount, SetLightCount)
ORV_DISP_PROPERTY_EX(10, "LightVisibility", GetLightVisibility, SetLightVisibility)
ORV_DISP_PROPERTY_EX(11, "SavePictureFile", GetSavePictureFile, SetSavePictureFile)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(CORVGLModelViewCtrl)
