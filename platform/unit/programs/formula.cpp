// "ORVFormula": virtual channels computed from data-server channels by formulas.
//
// Parameter 0 is the number of formula channels; channel r (from 0) takes its
// settings at base B = 10 r + 10: B name (text), B + 1 units (text), B + 2
// the maximum level (the channel's level range is +-that), B + 3 the
// channel's reference level, B + 4 the formula (text). A formula that reads no
// channel is sampled at 1000 Hz.
//
// A formula names a data-server channel by its name, every character other
// than a letter, a digit or '_' written as '_' ("Вибрация 1" is Вибрация_1);
// its samples are computed one by one from the samples of the channels it
// reads at the same instants, which must all have one sampling frequency.
// Evaluation is muparser's: the usual operators, sin, cos, sqrt, abs, ...

#include <muParser.h>

#include <cctype>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/unit/program.h"
#include "platform/unit/programs/reading.h"

namespace orv::unit {

namespace {

constexpr int kMaxRecords = 1000;
constexpr double kConstantFrequency = 1000.0;  // formulas that read no channel

// The characters of a variable name: ASCII letters, digits, '_' and every
// byte of a multi-byte UTF-8 character (so Cyrillic names work).
std::string nameChars() {
    std::string s = "0123456789_abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    for (int c = 0x80; c <= 0xFF; ++c) s.push_back(static_cast<char>(c));
    return s;
}

std::string variableName(const std::string& channelName) {
    std::string out;
    for (unsigned char c : channelName)
        out.push_back((c >= 0x80 || std::isalnum(c) || c == '_') ? static_cast<char>(c) : '_');
    return out;
}

struct Record {
    std::string name = "Канал";
    std::string units = "мВ";
    double maxLevel = 1000.0;
    double reference = 0.001;
    std::string text = "0";

    // The compiled formula and the channels it reads.
    std::unique_ptr<mu::Parser> parser;
    std::vector<int> sources;        // positions in the server's list
    std::vector<double> values;      // one slot per source, bound to the parser
    double frequency = 0;
    bool compiled = false;
    bool dirty = true;
    int channel = 0;                 // the virtual channel's handle
    std::vector<ChannelStream> streams;
    std::int64_t nextConstant = -1;  // formulas without channels: the next sample index
};

class FormulaProgram : public Program {
public:
    int stepPeriodMs() const override { return 50; }

    void stop(Context& ctx) override {
        for (auto& r : records_) dropChannel(ctx, r);
    }

    int setParameter(Context& ctx, int index, double value) override {
        if (index == 0)
            return ResizeRecords(ctx, records_, value, kMaxRecords, "formula channels", [&](Record& r) { dropChannel(ctx, r); });
        Record* r = recordOf(ctx, index);
        if (!r) return kUnknownIndex;
        switch (index % 10) {
            case 2:
                if (!std::isfinite(value)) {
                    ctx.fail("the maximum level of formula channel " + std::to_string(index / 10) + " is no number");
                    return kRefused;
                }
                r->maxLevel = value;
                break;
            case 3:
                if (!std::isfinite(value)) {
                    ctx.fail("the reference level of formula channel " + std::to_string(index / 10) + " is no number");
                    return kRefused;
                }
                r->reference = value;
                break;
            default: return kUnknownIndex;
        }
        r->dirty = true;
        return kOk;
    }

    int setText(Context& ctx, int index, const std::string& text) override {
        Record* r = recordOf(ctx, index);
        if (!r) return kUnknownIndex;
        switch (index % 10) {
            case 0: r->name = text; break;
            case 1: r->units = text; break;
            case 4: {
                r->text = text;
                r->dirty = true;
                std::string error;
                if (!compile(ctx, *r, &error)) {
                    // A formula that cannot be computed leaves no channel behind.
                    dropChannel(ctx, *r);
                    r->dirty = false;
                    ctx.fail("formula channel " + std::to_string(index / 10) + " \"" + r->name + "\": " + error);
                    return kRefused;
                }
                return kOk;
            }
            default: return kUnknownIndex;
        }
        r->dirty = true;
        return kOk;
    }

    void step(Context& ctx) override {
        for (auto& r : records_) {
            if (r.dirty) rebuild(ctx, r);
            if (r.channel) produce(ctx, r);
        }
    }

private:
    Record* recordOf(Context& ctx, int index) {
        const int r = index / 10 - 1;
        if (index < 10 || r >= static_cast<int>(records_.size())) {
            ctx.fail("formula channel parameter " + std::to_string(index) + " names no channel");
            return nullptr;
        }
        return &records_[static_cast<std::size_t>(r)];
    }

    static void dropChannel(Context& ctx, Record& r) {
        if (r.channel) ctx.deleteChannel(r.channel);
        r.channel = 0;
    }

    // Binds the data server's channels and parses the formula; the sources
    // are the channels the formula reads.
    static bool compile(Context& ctx, Record& r, std::string* error) {
        r.compiled = false;
        r.parser.reset();
        r.sources.clear();
        auto* server = ctx.server();
        if (!server) {
            *error = "the data server cannot be reached";
            return false;
        }
        const int count = server->quanChannel();
        std::map<std::string, int> byName;
        for (int i = 0; i < count; ++i) byName.emplace(variableName(server->channelName(i)), i);
        std::vector<double> probe(byName.size(), 0.0);
        auto parser = std::make_unique<mu::Parser>();
        try {
            parser->DefineNameChars(nameChars().c_str());
            std::size_t slot = 0;
            for (const auto& [name, position] : byName) parser->DefineVar(name, &probe[slot++]);
            parser->SetExpr(r.text);
            const auto used = parser->GetUsedVar();
            // Bind only the channels the formula reads, one slot each.
            parser->ClearVar();
            r.values.assign(used.size(), 0.0);
            std::size_t k = 0;
            for (const auto& [name, unused] : used) {
                if (!byName.count(name)) {
                    *error = "formula \"" + r.text + "\": the data server has no channel \"" + name + "\"";
                    return false;
                }
                parser->DefineVar(name, &r.values[k++]);
                r.sources.push_back(byName.at(name));
            }
            parser->SetExpr(r.text);
            parser->Eval();
        } catch (const mu::Parser::exception_type& e) {
            *error = "formula \"" + r.text + "\": " + e.GetMsg();
            return false;
        }
        r.frequency = 0;
        for (int s : r.sources) {
            const double f = server->frequency(s);
            if (r.frequency == 0) r.frequency = f;
            if (f != r.frequency) {
                *error = "formula \"" + r.text + "\" reads channels of different sampling frequencies";
                return false;
            }
        }
        if (r.sources.empty()) r.frequency = kConstantFrequency;
        r.parser = std::move(parser);
        r.compiled = true;
        return true;
    }

    static void rebuild(Context& ctx, Record& r) {
        r.dirty = false;
        dropChannel(ctx, r);
        std::string error;
        if (!compile(ctx, r, &error)) {
            ctx.fail("formula channel \"" + r.name + "\": " + error);
            return;
        }
        ChannelSpec spec;
        spec.name = r.name;
        spec.units = r.units;
        spec.frequency = r.frequency;
        spec.maxLevel = std::fabs(r.maxLevel) > 0 ? std::fabs(r.maxLevel) : 1.0;
        spec.minLevel = -spec.maxLevel;
        spec.reference = r.reference;
        r.channel = ctx.createChannel(spec, &error);
        if (!r.channel) ctx.fail(error);
        r.streams.assign(r.sources.size(), ChannelStream());
        r.nextConstant = -1;
    }

    static void produce(Context& ctx, Record& r) {
        auto* server = ctx.server();
        if (!server || !r.parser) return;
        std::vector<float> out;
        double lastTime = 0;
        if (r.sources.empty()) {
            // No channel to follow: samples at 1000 Hz up to now.
            const double now = server->totalTime();
            const std::int64_t newest = dataserver::Stand::sampleIndexAt(now, r.frequency);
            if (r.nextConstant < 0) r.nextConstant = newest + 1;
            if (newest < r.nextConstant) return;
            const std::int64_t count = std::min<std::int64_t>(newest - r.nextConstant + 1, ChannelStream::kMaxBlock);
            out.assign(static_cast<std::size_t>(count), static_cast<float>(r.parser->Eval()));
            lastTime = static_cast<double>(newest) / r.frequency;
            r.nextConstant = newest + 1;
        } else {
            std::vector<std::vector<float>> in(r.sources.size());
            std::size_t n = SIZE_MAX;
            for (std::size_t k = 0; k < r.sources.size(); ++k) {
                double t = 0;
                if (!r.streams[k].read(*server, r.sources[k], in[k], t)) return;
                n = std::min(n, in[k].size());
                lastTime = t;
            }
            if (n == 0 || n == SIZE_MAX) return;
            out.resize(n);
            for (std::size_t i = 0; i < n; ++i) {
                for (std::size_t k = 0; k < in.size(); ++k)
                    r.values[k] = in[k][in[k].size() - n + i];
                try {
                    out[i] = static_cast<float>(r.parser->Eval());
                } catch (const mu::Parser::exception_type&) {
                    out[i] = 0.f;
                }
            }
        }
        ctx.writeChannel(r.channel, lastTime, out);
    }

    std::vector<Record> records_;
};

}  // namespace

}  // namespace orv::unit

ORV_UNIT_PROGRAM(orv::unit::FormulaProgram, "ORVFormula")
