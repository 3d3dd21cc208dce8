// The narrow-band and cross narrow-band spectra through their plugins on a
// stand of the test's own: start sets and settings read off the Unit
// control's call log, the arrays their programs' results become, the write
// pin, and buffers the host does or does not lend.
#include <QFileDialog>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "components/analysis/tests/analysistest.h"
#include "framework/testing/dialogs.h"
#include "platform/dtu/dtu.h"

using namespace analysistest;
using namespace orv::proto;

namespace {

// Each line is a dispatch number and its arguments, "8 8 100" being parameter 8 set to 100. The
// comparison is of whole vectors, so order counts too: 19 comes after 22, the switch 255 follows
// the settings, and 12 closes the set.
const std::vector<std::string> kUzStartSet = {"7 spectr", "8 0 0",  "8 1 0",  "8 3 1",   "8 4 2",  "8 8 100",
                                              "8 9 0",    "8 10 1", "8 11 2", "8 13 2",  "8 14 1", "8 20 0",
                                              "8 21 0",   "8 22 100", "8 19 0", "8 255 0", "12 0"};

// The same front-end serves all the cases, so settings pile up from one to the next, and the later
// checks on FileName, Activate and stopping start from the state the table left behind.
TEST_F(AnalysisTest, NarrowBandStartsSpectrWithTheWholeSetAndSendsEachSettingWhileRunning) {
    Front f(host, "OrvMultiUzSpectr");
    f.bench.run();
    EXPECT_EQ(f.log(), kUzStartSet);
    struct Case {
        const char* property;
        Variant value;
        int param;
        double sent;
        const char* reads;
    };
    // FreqResolution is a number of lines and parameter 8 gets twice that, so 62.5 sends 125,
    // while 63 is not a choice and becomes 50, sending 100. An unknown text is not refused but
    // falls to a fixed choice: "x" moves FunctionType from the start set's 2 to 5. CalcTime is
    // held within 10 to 100000, yet AverageTime lets -3 through. A true flag is sent as 1 and read
    // back as -1.
    const Case cases[] = {
        {"FreqResolution", Variant(std::string("62.5")), 8, 125, "62.500000"},
        {"FreqResolution", Variant(std::string("63")), 8, 100, "50.000000"},
        {"CalcTime", Variant(5.0f), 22, 10, "10"},
        {"CalcTime", Variant(200000.0f), 22, 100000, "100000"},
        {"CalcType", Variant(std::string("Пиковое значение")), 4, 3, "Пиковое значение"},
        {"CalcType", Variant(std::string("x")), 4, 3, "Пиковое значение"},
        {"CalcType", Variant(std::string("Спектральная плотность")), 4, 0, "Спектральная плотность"},
        {"FunctionType", Variant(std::string("x")), 11, 5, "Блэкмана стд."},
        {"FunctionType", Variant(std::string("Хана")), 11, 1, "Хана"},
        {"IntDiff", Variant(std::string("x")), 13, 4, "Дв. интегрирование"},
        {"ScaleType", Variant(std::string("Линейный")), 14, 0, "Линейный"},
        {"AnalysisType", Variant(std::string("x")), 10, 1, "Дискретное ПФ"},
        {"AverageTime", Variant(-3.0f), 3, -3, "-3"},
        {"CalcMax", Variant(orv::com::toVariantBool(true)), 20, 1, "-1"},
        {"Filter", Variant(orv::com::toVariantBool(true)), 9, 1, "-1"},
    };
    // The log is emptied before each put, so the comparison proves that one setting sends one
    // parameter and does not resend the whole set.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.property) + " " + asText(c.value));
        StandHost::clearUnitLog(f.control());
        EXPECT_EQ(f.bench.put(c.property, c.value), orv::com::S_OK);
        EXPECT_EQ(f.params(), (std::vector<std::pair<int, double>>{{c.param, c.sent}}));
        EXPECT_EQ(show(f.bench.get(c.property)), c.reads);
    }
    // FileName sends nothing; Activate sends 127 or 255 with 0.
    StandHost::clearUnitLog(f.control());
    f.bench.put("FileName", Variant(std::string("x")));
    EXPECT_TRUE(f.log().empty());
    f.bench.put("Activate", Variant(orv::com::toVariantBool(false)));
    EXPECT_EQ(f.log(), std::vector<std::string>{"8 127 0"});
    // Stopped, settings only store.
    f.bench.run(false);
    // Cleared after the stop, so that lines logged by the run or by stopping it cannot be taken
    // for ones the next two puts caused.
    StandHost::clearUnitLog(f.control());
    f.bench.put("CalcType", Variant(std::string("Спектральная мощность")));
    f.bench.put("Activate", Variant(orv::com::toVariantBool(true)));
    EXPECT_TRUE(f.params().empty());
    // With nothing sent, the saved entry is the evidence that the put took effect: the text is
    // kept as its index, here 1.
    EXPECT_EQ(asInt(f.saved("Тип представления расчета")), 1);
}

// The first channel runs at 50 kHz, so the top choice is half of that, 25000, and each further one
// is a tenth of the one before. Both libraries offer the same list but send the index under
// different parameters, 1 and 2.
TEST_F(AnalysisTest, FrequencyRangeChoicesComeFromTheFirstChannelsRate) {
    struct Case {
        const char* library;
        int param;
    } cases[] = {{"OrvMultiUzSpectr", 1}, {"ORVVSpectr", 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.library);
        Front f(host, c.library);
        f.bench.run();
        const char* choices[] = {"25000.000", "2500.000", "250.000", "25.000", "2.500"};
        // The place in the list is also the value sent: "2.500" sends 4 and "25000.000" sends 0.
        for (int i = 4; i >= 0; --i) {
            StandHost::clearUnitLog(f.control());
            EXPECT_EQ(f.bench.put("FreqRange", Variant(std::string(choices[i]))), orv::com::S_OK);
            EXPECT_EQ(asText(f.bench.get("FreqRange")), choices[i]);
            EXPECT_EQ(f.params(), (std::vector<std::pair<int, double>>{{c.param, double(i)}}));
        }
        // The lowest range is set first so that the reading after the next put cannot be a
        // leftover. "25000" lacks the decimals of the listed text, is accepted all the same, and
        // reads back in the listed form.
        f.bench.put("FreqRange", Variant(std::string("2.500")));
        f.bench.put("FreqRange", Variant(std::string("25000")));
        EXPECT_EQ(asText(f.bench.get("FreqRange")), "25000.000");
        // A stored index outside the choices is an invalid argument to the caller.
        Reloaded r(host, c.library, withEntry(savedBag(f.control()), "Частотный диапазон", Variant(std::int32_t(7))));
        // Loading does not reject the index 7, though the choices end at 4. The component is
        // created as usual, and the error appears only when the property is read.
        ASSERT_TRUE(r.control());
        Variant v;
        EXPECT_EQ(r.control()->getProperty(r.control()->idOfName("FreqRange"), v), orv::com::E_INVALIDARG);
    }
}

// The narrow-band spectrum on the stand's 1 kHz line, outputs captured.
struct Running : Front {
    // Sets everything up in edit mode and leaves the start to the test, which can still add feeds
    // or change settings before calling run.
    Running(StandHost& host, const std::string& library, const std::string& help, bool operatorView = false)
        : Front(host, library, operatorView) {
        bench.feed(1, OUT_POLYSIGNAL, VALUE_TEXT);
        bench.pushText(1, "Вибрация 1;");
        for (int pin = 4; pin <= 7; ++pin) bench.capture(pin, IN_PARRAY, VALUE_FLOAT_ARRAY);
        bench.put("sHelpString", Variant(help));
        // At the channel's 25 kHz, 250 lines mean 500 samples a spectrum and a step of 25000 / 500
        // = 50 Hz. The 1000 Hz line then falls exactly on index 20, which lets tests compare the
        // peak's frequency without a tolerance.
        bench.put("FreqResolution", Variant(std::string("250")));
        bench.put("ScaleType", Variant(std::string("Линейный")));
        // A short averaging time lets results arrive within the few hundred milliseconds of stand
        // time that the tests advance.
        bench.put("AverageTime", Variant(0.05f));
        // Both extra spectra are switched on here, because the tests expect data on all of the
        // pins 4 to 7.
        bench.put("CalcMax", Variant(orv::com::toVariantBool(true)));
        bench.put("CalcSred", Variant(orv::com::toVariantBool(true)));
    }
};

// The help text is split at semicolons. Its parts name pins 4, 6 and 7 in turn, while pin 5, the
// frequency axis, takes the whole text. An empty part falls back to the whole text as well, which
// is why "a;;b" names pin 7 "a;;b".
TEST_F(AnalysisTest, NarrowBandPushesEachKindOnItsPinWithItsNameFromTheHelpText) {
    struct Case {
        const char* help;
        const char* names[4];  // pins 4 … 7
    } cases[] = {{"a;b;c", {"a", "a;b;c", "b", "c"}}, {"", {"", "", "", ""}}, {"a;;b", {"a", "a;;b", "b", "a;;b"}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.help);
        Running f(host, "OrvMultiUzSpectr", c.help);
        f.bench.run();
        host.advance(400);
        for (int pin = 4; pin <= 7; ++pin) {
            const auto& sent = f.bench.sent(pin);
            ASSERT_FALSE(sent.empty()) << pin;
            EXPECT_EQ(sent.back().text, c.names[pin - 4]) << pin;
            EXPECT_EQ(sent.back().valueType, VALUE_FLOAT_ARRAY);
            EXPECT_EQ(sent.back().array.size(), 250u) << pin;
        }
        // One step of the axis is 50 Hz, which follows from 25000 / 500.
        const auto& series = f.bench.sent(5).back().array;
        EXPECT_EQ(series[1] - series[0], 50.0f);
        // The three spectra share the axis from pin 5, so the index of the highest value in each
        // is looked up there and must give the frequency of the stand's line.
        for (int pin : {4, 6, 7}) {
            const auto& spectrum = f.bench.sent(pin).back().array;
            const auto top = std::max_element(spectrum.begin(), spectrum.end()) - spectrum.begin();
            EXPECT_EQ(series[std::size_t(top)], 1000.0f) << pin;
        }
    }
}

// Pin 2 acts as a switch: 0 sends parameter 127 and 1 sends 255, the same pair that the Activate
// property uses. The 400 ms after each push is long enough for results, so the empty first wait is
// due to the switch and not to a lack of time.
TEST_F(AnalysisTest, NothingIsFetchedOrPushedWhileOffAndOnTurnsItBackOn) {
    Running f(host, "OrvMultiUzSpectr", "");
    f.bench.feed(2, OUT_SIGNAL, VALUE_INT);
    f.bench.run();
    f.bench.pushInt(2, 0);
    EXPECT_EQ(f.params().back(), (std::pair<int, double>{127, 0}));
    host.advance(400);
    EXPECT_TRUE(f.bench.sent(4).empty());
    f.bench.pushInt(2, 1);
    EXPECT_EQ(f.params().back(), (std::pair<int, double>{255, 0}));
    host.advance(400);
    EXPECT_FALSE(f.bench.sent(4).empty());
    // The pin leaves the control unmodified, and the state is what is saved.
    EXPECT_EQ(asInt(f.saved("Состояние")), 1);
}

TEST_F(AnalysisTest, AnOperatorPageLendsNoBufferAndNothingIsPushed) {
    // The page answers as the host's operator view does: it lends nothing.
    orv::testing::TestContainer page(true);
    host.serve(page);
    std::string error;
    const int c = page.add(orv::testing::registerComponentLibrary("OrvMultiUzSpectr", {}, &error), &error);
    ASSERT_GE(c, 0) << error;
    // Pins are linked by the index that add returned, while properties are put through the control
    // at that index.
    auto* component = page.component(c);
    ASSERT_TRUE(component);
    auto probe = orv::com::makeRef<orv::testing::Probe>(
        std::vector<orv::testing::Probe::PinSpec>{{PIN_INPUT, IN_PARRAY, VALUE_FLOAT_ARRAY}});
    const int p = page.add(orv::com::Ref<COleControl>(probe.get()));
    for (int pin = 4; pin <= 7; ++pin) page.link(c, pin, p, 1);
    // A probe with an output pin plays the signal source that the bench provides elsewhere. It has
    // to be linked before it sends, or the channel name would reach nobody.
    auto* feeder = new orv::testing::Probe({{PIN_OUTPUT, OUT_POLYSIGNAL, VALUE_TEXT}});
    const int f = page.add(orv::com::Ref<COleControl>(feeder));
    page.link(f, 1, c, 1);
    feeder->SendValueToLinks(1, "Вибрация 1;", 0, VALUE_TEXT);
    page.control(c)->putProperty(page.control(c)->idOfName("FreqResolution"), Variant(std::string("250")));
    page.control(c)->putProperty(page.control(c)->idOfName("AverageTime"), Variant(0.05f));
    page.setRunMode(true);
    host.advance(400);
    EXPECT_TRUE(probe->received.empty());
    // The program did produce results, and they were fetched.
    const auto log = StandHost::unitLog(page.control(c));
    // Each "5" in the log is a fetch. Without this count the test would also pass if the program
    // had never run, since the probe would be just as empty.
    EXPECT_GE(std::count(log.begin(), log.end(), "5"), 4);
    page.setRunMode(false);
}

// A length of 262144 gives 131072 lines against a buffer of 125000, and 30000 gives 15000 against
// 12500. Both exceed the buffer, so the received array must have exactly the buffer's size.
TEST_F(AnalysisTest, AResultLargerThanTheBuffersIsCutAndTheCountMatches) {
    // The test asks the programs for more lines than the components' buffers
    // hold (the components never would); the frequencies are known exactly.
    struct Case {
        const char* library;
        int seriesPin;
        std::size_t capacity;
        double length;
    } cases[] = {{"OrvMultiUzSpectr", 5, 125000, 262144}, {"ORVVSpectr", 11, 12500, 30000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.library);
        Front f(host, c.library);
        f.bench.feed(1, OUT_POLYSIGNAL, VALUE_TEXT);
        f.bench.pushText(1, "Быстрый;");
        if (std::string(c.library) == "ORVVSpectr") {
            f.bench.feed(2, OUT_POLYSIGNAL, VALUE_TEXT);
            f.bench.pushText(2, "Быстрый;");
            // Unlike the narrow-band component, this one starts switched off and would deliver
            // nothing without being activated.
            f.bench.put("Activate", Variant(orv::com::toVariantBool(true)));
        }
        f.bench.capture(c.seriesPin, IN_PARRAY, VALUE_FLOAT_ARRAY);
        f.bench.put("AverageTime", Variant(0.1f));
        f.bench.run();
        Variant r;
        // The parameter goes straight to the Unit control, past the component and its limits on
        // the resolution. It has to follow run, because the start set sends a parameter 8 of its
        // own that would replace this one.
        StandHost::unitOf(f.control())->callMethod(orv::unit::DISPID_SetParameter, &r, std::int32_t(8), c.length);
        // The time one window takes to fill at 50 kHz plus a margin of 300 ms: 262144 samples take
        // 5242 ms, and 30000 take 600 ms.
        host.advance(static_cast<std::int64_t>(c.length / 50000.0 * 1000) + 300);
        const auto& sent = f.bench.sent(c.seriesPin);
        ASSERT_FALSE(sent.empty());
        const auto& series = sent.back().array;
        ASSERT_EQ(series.size(), c.capacity);
        // Samples the array in strides of 997 to keep the loop short. The last element is checked
        // separately, since it lies right at the cut: index 124999 is about 23841.67 Hz.
        for (std::size_t i = 0; i < series.size(); i += 997)
            EXPECT_EQ(series[i], static_cast<float>(double(i) * 50000.0 / c.length)) << i;
        EXPECT_EQ(series.back(), static_cast<float>(double(c.capacity - 1) * 50000.0 / c.length));
    }
}

TEST_F(AnalysisTest, TheWritePinHandsTheProgramAFullResultsPathAndTheProgramWritesIt) {
    // The process id keeps test processes running at the same time out of each other's directory.
    const auto dir = std::filesystem::temp_directory_path() / ("corvane-analysis-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto cwd = std::filesystem::current_path();
    // A bare file name is resolved against the current directory, so the test moves into its own
    // one and expects "res" to become res.dtu there.
    std::filesystem::current_path(dir);
    {
        Running f(host, "OrvMultiUzSpectr", "");
        f.bench.feed(3, OUT_SIGNAL, VALUE_INT);
        f.bench.put("FileName", Variant(std::string("res")));
        // In edit mode the pin does nothing.
        f.bench.pushInt(3, 1);
        EXPECT_TRUE(f.log().empty());
        f.bench.run();
        host.advance(300);
        StandHost::clearUnitLog(f.control());
        // Only a nonzero value triggers a write; the 0 that ends a pulse is ignored.
        f.bench.pushInt(3, 0);
        EXPECT_TRUE(f.log().empty());
        f.bench.pushInt(3, 1);
        const std::string path = (dir / "res.dtu").string();
        // The component completes the name to a full path with the extension before sending it.
        // The file is looked for with no advance of the stand in between, so the program must have
        // written it by the time the push returns.
        EXPECT_EQ(f.log(), std::vector<std::string>{"28 23 " + path + " 0"});
        ASSERT_TRUE(std::filesystem::exists(path));
        std::ifstream in(path, std::ios::binary);
        std::stringstream content;
        content << in.rdbuf();
        const auto xy = orv::dtu::ParseXY(content.str(), 1);
        ASSERT_TRUE(xy);
        // What the probe got is the program's newest result, value for value.
        const auto& series = f.bench.sent(5).back().array;
        const auto& spectrum = f.bench.sent(4).back().array;
        ASSERT_EQ(xy->x.size(), series.size());
        // The file's x column is the axis from pin 5 and its y column the spectrum from pin 4.
        // They can be compared value by value because the stand has not advanced since the write,
        // so no newer result has replaced what the probe holds.
        for (std::size_t i = 0; i < series.size(); ++i) {
            EXPECT_NEAR(xy->x[i], series[i], 1e-6);
            EXPECT_NEAR(xy->y[i], spectrum[i], 1e-6);
        }

        // Without a name the save dialog asks; a cancelled one sends an empty name.
        f.bench.put("FileName", Variant(std::string()));
        StandHost::clearUnitLog(f.control());
        // The handler is armed before the push, because the push opens a modal dialog and does not
        // return until that is closed.
        orv::testing::WhenModalShows<QFileDialog>([](QFileDialog& d) { d.reject(); });
        f.bench.pushInt(3, 1);
        // The two spaces enclose the empty path: the command is still sent after a cancel.
        EXPECT_EQ(f.log(), std::vector<std::string>{"28 23  0"});
        StandHost::clearUnitLog(f.control());
        const std::string chosen = (dir / "sub" / "chosen.dtu").string();
        std::filesystem::create_directories(dir / "sub");
        orv::testing::WhenModalShows<QFileDialog>([&](QFileDialog& d) {
            orv::testing::TypeFileName(d, QString::fromStdString(chosen));
            orv::testing::Accept(d);
        });
        f.bench.pushInt(3, 1);
        EXPECT_EQ(f.log(), std::vector<std::string>{"28 23 " + chosen + " 0"});
        EXPECT_TRUE(std::filesystem::exists(chosen));
    }
    // The old directory is restored before the removal, since some systems refuse to delete a
    // process's current directory. The front-end is already gone by then, as its scope has ended.
    std::filesystem::current_path(cwd);
    std::filesystem::remove_all(dir);
}

// The settings put while running are the ones saved and reloaded at the end, so the values
// expected there are the limited ones from the table, such as 12500 for a requested 20000.
TEST_F(AnalysisTest, CrossSpectrumStartsOffClampsItsSettingsAndKeepsThemWithTheProject) {
    Front f(host, "ORVVSpectr");
    f.bench.run();
    const auto log = f.log();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.front(), "7 vspectr");
    EXPECT_EQ(std::vector<std::string>(log.end() - 2, log.end()), (std::vector<std::string>{"8 127 0", "12 0"}));
    struct Case {
        const char* property;
        Variant value;
        int param;
        double sent;
        const char* reads;
    };
    // The resolution is held within 50 to 12500 lines and sent doubled, so 20 becomes 50 and sends
    // 100. AverageTime is held within 0.1 and 1000. The expected 0.1f stays a float literal on
    // purpose: widened to double it differs from 0.1, and the comparison is exact.
    const Case cases[] = {
        {"FreqResolution", Variant(std::int32_t(20)), 8, 100, "50"},
        {"FreqResolution", Variant(std::int32_t(20000)), 8, 25000, "12500"},
        {"AverageTime", Variant(0.0f), 3, 0.1f, "0.1"},
        {"AverageTime", Variant(5000.0f), 3, 1000, "1000"},
        {"UsredType", Variant(std::string("x")), 7, 1, "Экспоненциальное"},
        {"CalcType", Variant(std::string("Интегрирование")), 6, 3, "Интегрирование"},
        {"FunctionType", Variant(std::string("Прямоугольная")), 5, 0, "Прямоугольная"},
        {"CalcKoef", Variant(orv::com::toVariantBool(true)), 17, 1, "-1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.property);
        StandHost::clearUnitLog(f.control());
        f.bench.put(c.property, c.value);
        EXPECT_EQ(f.params(), (std::vector<std::pair<int, double>>{{c.param, c.sent}}));
        EXPECT_EQ(show(f.bench.get(c.property)), c.reads);
    }
    f.bench.put("FreqRange", Variant(std::string("250.000")));
    f.bench.run(false);
    // Saved and loaded again, the settings are back; data of the earlier
    // version, which kept none, loads the construction values.
    CPropertyBag bag = savedBag(f.control());
    Reloaded r(host, "ORVVSpectr", bag);
    ASSERT_TRUE(r.control());
    EXPECT_EQ(show(r.get("FreqResolution")), "12500");
    EXPECT_EQ(show(r.get("AverageTime")), "1000");
    EXPECT_EQ(show(r.get("UsredType")), "Экспоненциальное");
    EXPECT_EQ(show(r.get("FreqRange")), "250.000");
    EXPECT_EQ(show(r.get("CalcKoef")), "-1");
    // Only the version entry differs from the bag reloaded above, so reading 1000 instead of the
    // stored 12500 shows that the version alone decides whether the settings are taken.
    Reloaded old(host, "ORVVSpectr", withEntry(bag, "_Version", Variant(std::int32_t(0x10000))));
    ASSERT_TRUE(old.control());
    EXPECT_EQ(show(old.get("FreqResolution")), "1000");
    EXPECT_EQ(show(old.get("CalcKoef")), "0");
}

// Pins 5 to 10 take the six parts of the help text in order and pin 11, the axis, takes the whole.
// Pins 7 and 9 carry kinds that were not requested, so they must stay silent and are missing from
// the expected map.
TEST_F(AnalysisTest, CrossSpectrumPushesEveryKindItWasAskedFor) {
    Front f(host, "ORVVSpectr");
    f.bench.feed(1, OUT_POLYSIGNAL, VALUE_TEXT);
    f.bench.feed(2, OUT_POLYSIGNAL, VALUE_TEXT);
    f.bench.feed(3, OUT_SIGNAL, VALUE_INT);
    f.bench.pushText(1, "Сеть 0;");
    f.bench.pushText(2, "Сеть 30;");
    for (int pin = 5; pin <= 11; ++pin) f.bench.capture(pin, IN_PARRAY, VALUE_FLOAT_ARRAY);
    f.bench.put("sHelpString", Variant(std::string("1;2;3;4;5;6")));
    // At 5 kHz, 50 lines take 100 samples and give a step of 50 Hz, so the mains line lies exactly
    // on a point of the axis.
    f.bench.put("FreqResolution", Variant(std::int32_t(50)));
    f.bench.put("AverageTime", Variant(0.1f));
    for (const char* flag : {"CalcReal", "CalcFase", "CalcPereh"}) f.bench.put(flag, Variant(orv::com::toVariantBool(true)));
    f.bench.run();
    host.advance(300);
    for (int pin = 5; pin <= 11; ++pin) EXPECT_TRUE(f.bench.sent(pin).empty()) << pin;  // off
    // The component starts off, and this pulse on pin 3 switches it on; the wait before it proves
    // that nothing leaks out earlier.
    f.bench.pushInt(3, 1);
    host.advance(500);
    const std::map<int, const char*> expected = {{5, "1"}, {6, "2"}, {8, "4"}, {10, "6"}, {11, "1;2;3;4;5;6"}};
    for (int pin = 5; pin <= 11; ++pin) {
        SCOPED_TRACE(pin);
        const auto& sent = f.bench.sent(pin);
        if (!expected.count(pin)) {
            EXPECT_TRUE(sent.empty());
            continue;
        }
        ASSERT_FALSE(sent.empty());
        EXPECT_EQ(sent.back().text, expected.at(pin));
        EXPECT_EQ(sent.back().array.size(), 50u);
    }
    // 50 Hz lines of 10 and 3 V, 30° apart: the phase and the transfer at 50 Hz.
    const auto& series = f.bench.sent(11).back().array;
    // An exact search works because 50 Hz is a point of the axis. If it were absent, the position
    // would equal the size, and the assertion stops the test before the arrays are indexed with
    // it.
    const auto at = std::find(series.begin(), series.end(), 50.0f) - series.begin();
    ASSERT_LT(std::size_t(at), series.size());
    EXPECT_NEAR(f.bench.sent(8).back().array[std::size_t(at)], 30.0, 1.0);
    // The transfer is the second amplitude over the first, 3 / 10 = 0.3, and the phase above is
    // the second line's lead of 30 degrees.
    EXPECT_NEAR(f.bench.sent(10).back().array[std::size_t(at)], 0.3, 0.01);
}

}  // namespace
