#include "Io.h"

#include "Quantity.h"

#include <nlohmann/json.hpp> // JSON parsing and writing

#include <charconv>
#include <cmath>
#include <cstdio>
#include <variant>

namespace {

constexpr int kSigmaColumn = 100;

// Index of an observation by option name; sigma names add kSigmaColumn; -1 if unknown.
int targetOf(std::string_view name) {
    for (std::size_t i = 0; i < OBSERVATION_COUNT; ++i) {
        if (name == kObservationSymbols[i])
            return static_cast<int>(i);
        if (name.substr(0, 6) == "sigma-" && name.substr(6) == kObservationSymbols[i])
            return kSigmaColumn + static_cast<int>(i);
    }
    return -1;
}

// `where()` names the place; it is called only for an error, since batch rows are many.
template <typename Where> void store(ObservationSet& set, int target, std::string_view text, Where where) {
    const std::size_t index = static_cast<std::size_t>(target % kSigmaColumn);
    const auto parsed = ParseQuantity(text, KindOf(index));
    if (const auto* error = std::get_if<QuantityError>(&parsed))
        throw InputError(where() + ": " + error->message);
    (target >= kSigmaColumn ? set.sigmas : set.values)[index] = std::get<float>(parsed);
}

std::string lineColumnOf(const std::string& text, std::size_t byte) {
    long line = 1, column = 1;
    for (std::size_t i = 0; i < byte && i < text.size(); ++i) {
        if (text[i] == '\n') {
            ++line;
            column = 1;
        } else {
            ++column;
        }
    }
    return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

// JSON text of a value for a message; bytes that are not UTF-8 are replaced, not thrown over.
std::string shown(const nlohmann::json& v) { return v.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace); }

std::string jsonQuantityText(const nlohmann::json& v, const std::string& where) {
    if (v.is_string())
        return v.get<std::string>();
    if (v.is_number())
        return shown(v); // shortest text that reads back to the same double
    throw InputError(where + ": expected a number or a text such as \"20 arcsec\", found " + shown(v));
}

std::array<double, COMP_COUNT> shares(const std::array<double, COMP_COUNT>& part, const std::array<double, COMP_COUNT>& total) {
    std::array<double, COMP_COUNT> s{};
    for (int c = 0; c < COMP_COUNT; ++c)
        s[c] = total[c] > 0 ? 100.0 * part[c] / total[c] : 0.0;
    return s;
}

std::string format(const char* fmt, double a) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, fmt, a);
    return buffer;
}

std::string budgetLine(std::string name, const std::array<double, COMP_COUNT>& v, const std::array<double, COMP_COUNT>& total) {
    name.resize(26, ' ');
    const auto pct = shares(v, total);
    std::string line = name;
    for (int c : {COMP_X, COMP_Y, COMP_Z, COMP_HORIZONTAL})
        line += format("%11.4e", v[c]) + format(" %5.1f %%  ", pct[c]);
    while (!line.empty() && line.back() == ' ')
        line.pop_back();
    return line;
}

nlohmann::json components(const std::array<double, COMP_COUNT>& v) {
    return {{"x", v[COMP_X]}, {"y", v[COMP_Y]}, {"z", v[COMP_Z]}, {"horizontal", v[COMP_HORIZONTAL]}};
}

void appendShortest(std::string& out, auto value) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

} // namespace

std::string ValueName(std::size_t index) { return std::string(kObservationSymbols[index]); }
std::string SigmaName(std::size_t index) { return "sigma-" + ValueName(index); }

void SetObservation(ObservationSet& set, std::string_view name, std::string_view text, const std::string& where) {
    const int target = targetOf(name);
    if (target < 0)
        throw InputError(where + ": unknown observation '" + std::string(name) + "'");
    store(set, target, text, [&where] { return where; });
}

ObservationSet ReadJsonSet(const std::string& text, const std::string& source) {
    nlohmann::json document;
    try {
        document = nlohmann::json::parse(text);
    } catch (const nlohmann::json::parse_error& e) {
        throw InputError(source + ", " + lineColumnOf(text, e.byte > 0 ? e.byte - 1 : 0) + ": not valid JSON (" +
                         e.what() + ")");
    } catch (const nlohmann::json::exception& e) { // a number beyond the range of a double
        throw InputError(source + ": not usable JSON (" + e.what() + ")");
    }
    if (!document.is_object() || !document.contains("observations") || !document["observations"].is_object())
        throw InputError(source + ": expected an object with an \"observations\" object");
    for (const auto& [key, value] : document.items())
        if (key != "observations" && key != "description")
            throw InputError(source + ": unknown key \"" + key + "\" (expected \"observations\" and \"description\")");
    ObservationSet set;
    for (const auto& [symbol, entry] : document["observations"].items()) {
        const std::string where = source + ", /observations/" + symbol;
        const int target = targetOf(symbol);
        if (target < 0 || target >= kSigmaColumn)
            throw InputError(where + ": unknown observation \"" + symbol + "\"");
        if (!entry.is_object())
            throw InputError(where + ": expected {\"value\": ..., \"sigma\": ...}, found " + shown(entry));
        for (const auto& [field, quantity] : entry.items()) {
            if (field != "value" && field != "sigma")
                throw InputError(where + ": unknown key \"" + field + "\" (expected \"value\" and \"sigma\")");
            const std::string at = where + "/" + field;
            store(set, field == "value" ? target : target + kSigmaColumn, jsonQuantityText(quantity, at),
                  [&at] { return at; });
        }
    }
    return set;
}

CsvReader::CsvReader(std::istream& in, std::string source) : m_in(in), m_source(std::move(source)) {}

std::optional<ObservationSet> CsvReader::next() {
    while (std::getline(m_in, m_text)) {
        ++m_line;
        if (!m_text.empty() && m_text.back() == '\r')
            m_text.pop_back();
        if (m_text.find_first_not_of(" \t") == std::string::npos || m_text[0] == '#')
            continue; // blank lines and comments
        // Locations are put into words only when something is wrong: rows are many.
        const auto where = [this] { return m_source + ", line " + std::to_string(m_line); };
        const auto at = [&where](std::size_t start) { return where() + ", column " + std::to_string(start + 1); };
        std::size_t start = 0, column = 0;
        const bool header = m_columnTarget.empty();
        ObservationSet set;
        while (true) {
            const std::size_t comma = m_text.find(',', start);
            std::string_view field(m_text.data() + start, (comma == std::string::npos ? m_text.size() : comma) - start);
            if (header) {
                while (!field.empty() && field.front() == ' ')
                    field.remove_prefix(1);
                while (!field.empty() && field.back() == ' ')
                    field.remove_suffix(1);
                const int target = targetOf(field);
                if (target < 0)
                    throw InputError(at(start) + ": unknown column '" + std::string(field) + "'");
                for (int seen : m_columnTarget)
                    if (seen == target)
                        throw InputError(at(start) + ": column '" + std::string(field) + "' appears twice");
                m_columnTarget.push_back(target);
            } else {
                if (column >= m_columnTarget.size())
                    throw InputError(at(start) + ": more fields than the header's " + std::to_string(m_columnTarget.size()));
                store(set, m_columnTarget[column], field, [&at, start] { return at(start); });
            }
            ++column;
            if (comma == std::string::npos)
                break;
            start = comma + 1;
        }
        if (header) {
            if (m_columnTarget.size() != 2 * OBSERVATION_COUNT)
                throw InputError(where() + ": the header names " + std::to_string(m_columnTarget.size()) +
                                 " columns; it must name all thirty (Xo, sigma-Xo, ..., OK, sigma-OK)");
            continue;
        }
        if (column != m_columnTarget.size())
            throw InputError(where() + ": " + std::to_string(column) + " fields, the header has " +
                             std::to_string(m_columnTarget.size()));
        return set;
    }
    if (m_in.bad())
        throw InputError(m_source + ": read error");
    if (m_columnTarget.empty())
        throw InputError(m_source + ": no header row");
    return std::nullopt;
}

Result Evaluate(const ObservationSet& set, Options options) {
    Result result{PropagateErrors(set), std::nullopt, std::nullopt};
    if (options.budget)
        result.budget = ComputeBudget(Linearize(set));
    if (options.accuracy)
        result.accuracy = ComputeAccuracy(result.covariance);
    return result;
}

std::string TextOutput(const Result& result, bool crlf) {
    std::string text = FormatReport(result.covariance);
    if (result.budget) {
        const ErrorBudget& b = *result.budget;
        text += "\r\n[Error Budget]\r\n\r\nVariance contributions in square metres, and each one's share of the component.\r\n\r\n";
        std::string heading(26, ' ');
        for (const char* name : {"X", "Y", "Z (vertical)", "Horizontal"}) {
            std::string column = std::string(6, ' ') + name; // over the variance's leading digits
            column.resize(21, ' ');
            heading += column;
        }
        while (heading.back() == ' ')
            heading.pop_back();
        text += heading + "\r\n";
        for (const BudgetGroup& g : b.groups) {
            text += budgetLine(std::string(g.sensor), g.variance, b.total) + "\r\n";
            for (const BudgetTerm& t : g.terms)
                text += budgetLine("  " + ValueName(t.observation), t.variance, b.total) + "\r\n";
        }
        text += budgetLine("total", b.total, b.total) + "\r\n";
    }
    if (result.accuracy) {
        const AccuracyMeasures& a = *result.accuracy;
        auto line = [&text](const char* label, double metres) { text += label + format("%.6f m", metres) + "\r\n"; };
        text += "\r\n[Accuracy]\r\n\r\n";
        line("LE, vertical, 1 sigma (68.3 %):  ", a.le1Sigma);
        line("LE90, vertical, 90 %:            ", a.le90);
        line("LE95, vertical, 95 %:            ", a.le95);
        line("CE90, horizontal, 90 %:          ", a.ce90);
        line("CE95, horizontal, 95 %:          ", a.ce95);
        line("Ellipse semi-major, 1 sigma:     ", a.ellipse.major);
        line("Ellipse semi-minor, 1 sigma:     ", a.ellipse.minor);
        text += "Ellipse major axis:              " + format("%.3f deg from X towards Y", a.ellipse.azimuthDeg) + "\r\n";
        line("SE90, 3-D, 90 %:                 ", a.se90);
        line("SE95, 3-D, 95 %:                 ", a.se95);
    }
    if (!crlf) {
        std::string lf;
        lf.reserve(text.size());
        for (char c : text)
            if (c != '\r')
                lf += c;
        return lf;
    }
    return text;
}

std::string JsonOutput(const Result& result, bool pretty) {
    const Matrix& c = result.covariance;
    nlohmann::json out;
    out["covariance"] = nlohmann::json::array();
    for (std::uint32_t r = 0; r < 3; ++r)
        out["covariance"].push_back({double{c(r, 0)}, double{c(r, 1)}, double{c(r, 2)}});
    out["sigma"] = {{"x", std::sqrt(double{c(0, 0)})}, {"y", std::sqrt(double{c(1, 1)})}, {"z", std::sqrt(double{c(2, 2)})}};
    if (result.budget) {
        const ErrorBudget& b = *result.budget;
        nlohmann::json groups = nlohmann::json::array();
        for (const BudgetGroup& g : b.groups) {
            nlohmann::json terms = nlohmann::json::array();
            for (const BudgetTerm& t : g.terms)
                terms.push_back({{"observation", ValueName(t.observation)},
                                 {"variance", components(t.variance)},
                                 {"percent", components(shares(t.variance, b.total))}});
            groups.push_back({{"sensor", g.sensor},
                              {"variance", components(g.variance)},
                              {"percent", components(shares(g.variance, b.total))},
                              {"observations", terms}});
        }
        out["budget"] = {{"total", components(b.total)}, {"groups", groups}};
    }
    if (result.accuracy) {
        const AccuracyMeasures& a = *result.accuracy;
        out["accuracy"] = {{"le_1sigma", a.le1Sigma}, {"le90", a.le90}, {"le95", a.le95},
                           {"ce90", a.ce90},          {"ce95", a.ce95}, {"se90", a.se90},
                           {"se95", a.se95},
                           {"ellipse", {{"semi_major", a.ellipse.major}, {"semi_minor", a.ellipse.minor},
                                        {"azimuth_deg", a.ellipse.azimuthDeg}}}};
    }
    return out.dump(pretty ? 2 : -1) + "\n";
}

std::string CsvHeader(Options options) {
    std::string header = "row,c_xx,c_xy,c_xz,c_yx,c_yy,c_yz,c_zx,c_zy,c_zz,sigma_x,sigma_y,sigma_z";
    if (options.accuracy)
        header += ",le_1sigma,le90,le95,ce90,ce95,ellipse_semi_major,ellipse_semi_minor,ellipse_azimuth_deg,se90,se95";
    return header + "\n";
}

void AppendCsvRow(std::string& out, long row, const Result& result) {
    out += std::to_string(row);
    for (std::uint32_t r = 0; r < 3; ++r)
        for (std::uint32_t c = 0; c < 3; ++c) {
            out += ',';
            appendShortest(out, result.covariance(r, c));
        }
    for (std::uint32_t axis = 0; axis < 3; ++axis) {
        out += ',';
        appendShortest(out, std::sqrt(double{result.covariance(axis, axis)}));
    }
    if (result.accuracy) {
        const AccuracyMeasures& a = *result.accuracy;
        for (double v : {a.le1Sigma, a.le90, a.le95, a.ce90, a.ce95, a.ellipse.major, a.ellipse.minor,
                         a.ellipse.azimuthDeg, a.se90, a.se95}) {
            out += ',';
            appendShortest(out, v);
        }
    }
    out += '\n';
}
