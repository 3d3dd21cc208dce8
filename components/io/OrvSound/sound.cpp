// Sound alarm: in a run the integer 1 on the pulse pin plays the WAV file
// named by FileName (made absolute) on the sound output, cutting off a
// sound still playing; any other value stops it. The file is read as a
// regular file of at most 64 MiB and its header checked before anything
// plays; a file refused, or a sound device that does not open, is said in
// the event log. The sound plays on a thread of its own, joined when it is
// stopped or the component closes.
#include <algorithm>
#include <memory>
#include <mutex>
#include <thread>

#include "components/io/common/filecheck.h"
#include "framework/glue/module.h"
#include "framework/orvbasicole.h"
#include "framework/orvpath.h"
#include "platform/fileio/readfile.h"
#include "platform/sound/audio.h"

using namespace orv::proto;

namespace {

constexpr orv::kit::In<orv::kit::Any> kPulse{
    {.id = 1, .name = "Импульс", .comment = "Команда на сигнализацию", .y = 0.5f, .type = IN_BOOL, .value = VALUE_INT, .multiLink = true}};
constexpr const orv::kit::PinHandle* kPins[] = {&kPulse};
constexpr orv::kit::Shape kShape{.displayName = "Звуковая сигнализация",
                                 .sides = {.left = true, .bottom = true},
                                 .width = 115,
                                 .height = 45,
                                 .version = 0x30000,
                                 .layout = kPins};

// One sound playing: its thread writes it to an output of its own.
class Playing {
public:
    Playing(orv::sound::WavSound sound, std::string caption)
        : thread_([this, sound = std::move(sound), caption = std::move(caption)] { Play(sound, caption); }) {}
    // Stops the sound and joins its thread.
    ~Playing() {
        {
            std::lock_guard lock(mutex_);
            stopped_ = true;
            if (out_) out_->interrupt();
        }
        thread_.join();
    }

private:
    void Play(const orv::sound::WavSound& sound, const std::string& caption) {
        std::unique_ptr<orv::sound::AudioOut> out = orv::sound::MakeAudioOut();
        {
            std::lock_guard lock(mutex_);
            if (stopped_) return;
            out_ = out.get();
        }
        if (out->open(sound.rate)) {
            const auto block = std::max<std::size_t>(1, std::size_t(sound.rate * orv::sound::kBufferSeconds));
            for (std::size_t at = 0; at < sound.samples.size() && !Stopped(); at += block)
                out->write(std::span(sound.samples).subspan(at, std::min(block, sound.samples.size() - at)));
            if (!Stopped()) out->drain();
        } else {
            orv::io::ReportFileTrouble(caption, "звук не воспроизведён: " + out->error());
        }
        out->close();
        std::lock_guard lock(mutex_);
        out_ = nullptr;
    }
    bool Stopped() {
        std::lock_guard lock(mutex_);
        return stopped_;
    }

    std::mutex mutex_;
    bool stopped_ = false;
    orv::sound::AudioOut* out_ = nullptr;
    std::thread thread_;  // last: it starts once the rest is made
};

}  // namespace

class COrvSoundCtrl : public COrvBasicOle {
    ORV_DECLARE_MEMBERS()

public:
    COrvSoundCtrl() : COrvBasicOle(kShape) {}

    void AboutBox() { orv::glue::showAboutBox(); }

    std::string fileName_;

protected:
    void OnPulse(const orv::kit::Arrival& a) {
        if (!Running()) return;
        playing_.reset();  // a new sound cuts off the one playing; any other value stops it
        if (a.valueType == VALUE_INT && a.value == 1) Play();
    }

    void OnClose(std::uint32_t saveOption) override {
        playing_.reset();
        COrvBasicOle::OnClose(saveOption);
    }

private:
    void Play() {
        const std::string path = MakeAbsolutePath(fileName_);
        std::string bytes;
        const auto status = orv::fileio::ReadWholeFile(path, orv::sound::kMaxWavBytes, bytes);
        if (status != orv::fileio::ReadStatus::Ok) {
            orv::io::ReportFileTrouble(Caption, "звук " + path + " не воспроизведён: " +
                                                    orv::fileio::StatusText(status, orv::sound::kMaxWavBytes));
            return;
        }
        std::string why;
        auto sound = orv::sound::ParseWav(bytes, &why);
        if (!sound) {
            orv::io::ReportFileTrouble(Caption, "звук " + path + " не воспроизведён: " + why);
            return;
        }
        playing_ = std::make_unique<Playing>(std::move(*sound), Caption);
    }

    std::unique_ptr<Playing> playing_;
};

ORV_BEGIN_MEMBERS(COrvSoundCtrl, COrvBasicOle)
ORV_ON(kPulse, OnPulse)
ORV_PROP(1, "FileName", fileName_, "Имя файла", .since = 0x30000)
ORV_DISP_METHOD(orv::com::DISPID_ABOUTBOX, "AboutBox", AboutBox)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(COrvSoundCtrl)
