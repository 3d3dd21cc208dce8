#pragma once
// Writing a program's results file (".dtu"): the title, the frequency range,
// the date and time of writing, the names and units rows, then one row per
// point: the abscissa (frequency, delay, level …) first, then each column's
// value there. A column shorter than the abscissa leaves its field at 0.

#include <span>
#include <string>
#include <utility>
#include <vector>

#include "platform/dtu/dtu.h"
#include "platform/unit/program.h"

namespace orv::unit {

struct ResultsColumn {
    std::string name;
    std::string unit;
    std::vector<float> values;
};

struct ResultsTable {
    std::string title;
    double rangeHz = 0;  // the top of the frequency range written in the header
    std::string xName = "Частота";
    std::string xUnit = "Гц";
    std::vector<float> x;
    std::vector<ResultsColumn> columns;
};

// Writes the table to path (replacing the file). False with the reason said
// through ctx when the file cannot be written.
inline bool WriteResultsFile(Context& ctx, const std::string& path, const ResultsTable& table) {
    dtu::Writer w;
    if (!w.open(path)) {
        ctx.fail("the results file " + path + " cannot be opened for writing");
        return false;
    }
    const auto now = dtu::LocalTimeNow();
    w.line(table.title);
    w.line("");
    w.line(dtu::FrequencyRangeLine(table.rangeHz));
    w.line(dtu::DateLine(now));
    w.line(dtu::TimeLine(now));
    std::vector<std::string> names{table.xName}, units{table.xUnit};
    for (const auto& c : table.columns) {
        names.push_back(c.name);
        units.push_back(c.unit);
    }
    w.fields(names);
    w.fields(units);
    std::vector<double> row(table.columns.size() + 1);
    for (std::size_t i = 0; i < table.x.size(); ++i) {
        row[0] = table.x[i];
        for (std::size_t c = 0; c < table.columns.size(); ++c) {
            const auto& v = table.columns[c].values;
            row[c + 1] = i < v.size() ? v[i] : 0.0;
        }
        w.numbers(row);
    }
    if (!w.close()) {
        ctx.fail("the results file " + path + " could not be written whole");
        return false;
    }
    return true;
}

// The results file a program is asked for (its text parameter): a name that
// arrives is written with the newest result at once, or with the first one
// when none came yet; an empty name asks nothing.
class ResultsFile {
public:
    int ask(Context& ctx, const std::string& path) {
        if (path.empty()) return kOk;
        pending_ = path;
        if (last_.x.empty()) return kOk;
        return WriteResultsFile(ctx, std::exchange(pending_, {}), last_) ? kOk : kRefused;
    }
    void update(Context& ctx, ResultsTable table) {
        last_ = std::move(table);
        if (!pending_.empty()) WriteResultsFile(ctx, std::exchange(pending_, {}), last_);
    }
    const ResultsTable& last() const { return last_; }

private:
    std::string pending_;
    ResultsTable last_;
};

}  // namespace orv::unit
