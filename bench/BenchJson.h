#pragma once
// A bench run as one JSON line appended to the file named by --json FILE:
// the bench, the machine, the date, the run's number, its options and its
// figures. bench/benchsupport.py writes the same lines; docs/bench/plot.py
// draws them.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace benchjson {

// JSON text made elsewhere, added as it is.
struct RawJson {
    std::string text;
};

// A JSON object, written as its members are added.
class Object {
public:
    Object& Add(std::string_view key, const RawJson& value) { return Raw(key, value.text); }
    Object& Add(std::string_view key, bool value) { return Raw(key, value ? "true" : "false"); }
    Object& Add(std::string_view key, const char* value) { return Add(key, std::string_view(value)); }
    Object& Add(std::string_view key, const std::string& value) { return Add(key, std::string_view(value)); }
    Object& Add(std::string_view key, std::string_view value) { return Raw(key, Quoted(value)); }
    Object& Add(std::string_view key, const Object& value) { return Raw(key, value.Text()); }
    Object& Add(std::string_view key, const std::vector<Object>& values) {
        std::string text = "[";
        for (const Object& v : values) text += (text.size() > 1 ? "," : "") + v.Text();
        return Raw(key, text + "]");
    }
    template <typename Number>
        requires(std::is_arithmetic_v<Number> && !std::is_same_v<Number, bool>)
    Object& Add(std::string_view key, Number value) {
        return Raw(key, NumberText(value));
    }
    template <typename Number>
        requires std::is_arithmetic_v<Number>
    Object& Add(std::string_view key, const std::vector<Number>& values) {
        std::string text = "[";
        for (const Number& v : values) text += (text.size() > 1 ? "," : "") + NumberText(v);
        return Raw(key, text + "]");
    }

    std::string Text() const { return "{" + mBody + "}"; }

    // JSON has no infinity or NaN: a figure that could not be measured is null.
    template <typename Number>
    static std::string NumberText(Number value) {
        if constexpr (std::is_floating_point_v<Number>) {
            if (!std::isfinite(value)) return "null";
        }
        char buffer[32];
        const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
        return std::string(buffer, end);
    }

    static std::string Quoted(std::string_view text) {
        std::string out = "\"";
        for (const char c : text) {
            if (c == '"' || c == '\\') {
                out += '\\';
                out += c;
            } else if (static_cast<unsigned char>(c) < 0x20) {
                char escape[8];
                std::snprintf(escape, sizeof escape, "\\u%04x", c);
                out += escape;
            } else {
                out += c;
            }
        }
        return out + "\"";
    }

private:
    Object& Raw(std::string_view key, const std::string& value) {
        if (!mBody.empty()) mBody += ',';
        mBody += Quoted(key) + ':' + value;
        return *this;
    }

    std::string mBody;
};

// The median of values (the mean of the middle two for an even count).
inline double Median(std::vector<double> values) {
    if (values.empty()) return NAN;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// A figure measured in trials: its median, min, max, spread ((max - min) /
// median) and each trial in the order run.
inline Object Trials(const std::vector<double>& trials) {
    const double median = Median(trials);
    const auto [low, high] = std::minmax_element(trials.begin(), trials.end());
    const bool any = !trials.empty();
    return Object()
        .Add("median", median)
        .Add("min", any ? *low : NAN)
        .Add("max", any ? *high : NAN)
        .Add("spread", any ? (*high - *low) / median : NAN)
        .Add("trials", trials);
}

// A distribution of samples (latencies, ages): its count, its percentiles and
// the value at each of a fixed set of quantiles, for the plots' percentile
// curves.
inline Object Distribution(std::vector<double> samples, const char* unit) {
    std::sort(samples.begin(), samples.end());
    const auto at = [&](double q) {
        return samples.empty() ? NAN : samples[static_cast<std::size_t>(q * static_cast<double>(samples.size() - 1))];
    };
    std::string quantiles = "[";
    for (const double q : {0.0, 0.1, 0.25, 0.5, 0.75, 0.9, 0.95, 0.99, 0.995, 0.999, 1.0}) {
        quantiles += (quantiles.size() > 1 ? ",[" : "[") + Object::NumberText(q) + "," + Object::NumberText(at(q)) + "]";
    }
    Object out;
    out.Add("unit", unit)
        .Add("count", samples.size())
        .Add("min", at(0))
        .Add("median", at(0.5))
        .Add("p90", at(0.9))
        .Add("p99", at(0.99))
        .Add("p999", at(0.999))
        .Add("max", at(1));
    return out.Add("quantiles", RawJson{quantiles + "]"});
}

// The machine the run is on: processor, logical processors, memory, kernel.
Object Machine();

long ProcessId();

// Appends the run to the file at path: its number is one more than the runs
// of the same bench the file holds. False when the file cannot be written.
bool AppendRun(const std::string& path, std::string_view bench, const Object& options, const Object& figures);

// Takes "--json FILE" out of the arguments, wherever it stands; the file, or
// "" without one. False in ok when --json has no file after it.
std::string TakeJsonOption(int& argc, char** argv, bool& ok);

}  // namespace benchjson
