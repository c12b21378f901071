#pragma once
// What a benchmark's runs came to: a run whose work failed gives no figure, and the program says
// so and ends with a non-zero status instead of printing the failure as a time.
#include <QString>
#include <QStringList>
#include <algorithm>
#include <cstdio>
#include <optional>

namespace tools {

// The smallest figure of the runs that succeeded.
class Best {
public:
    void add(double value) { value_ = value_ ? std::min(*value_, value) : value; }
    bool has() const { return value_.has_value(); }
    double value() const { return value_.value_or(0); }
    // The figure with that many decimals, or "failed" when no run succeeded.
    QString text(int decimals = 1) const
    {
        return value_ ? QString::number(*value_, 'f', decimals) : QStringLiteral("failed");
    }
    // The same with its unit: "12.3 ms", or "failed".
    QString ms(int decimals = 1) const { return value_ ? text(decimals) + QStringLiteral(" ms") : text(); }

private:
    std::optional<double> value_;
};

// Runs whose work failed, each said when it is recorded.
class Failures {
public:
    void add(const QString& what)
    {
        failures_ << what;
        std::printf("FAILED: %s\n", qPrintable(what));
        std::fflush(stdout);
    }
    bool any() const { return !failures_.isEmpty(); }
    // The program's exit status: 0 when nothing failed; otherwise 1, after a last line that says
    // how many runs failed and that their figures are missing.
    int exitCode() const
    {
        if (failures_.isEmpty())
            return 0;
        std::printf("FAILED: %lld run(s) did not do their work; no figure is given for them\n",
                    static_cast<long long>(failures_.size()));
        std::fflush(stdout);
        return 1;
    }

private:
    QStringList failures_;
};

}  // namespace tools
