/*
 * Reads a numeric attribute of the reader's current element: the default when the attribute is
 * absent, and a reader error for text that is no finite number within the range.
 */
#include "platform/report/filenumbers.h"

#include <cmath>

namespace report {

double readNumber(QXmlStreamReader& reader, const char* name, double def, double low, double high)
{
    const QXmlStreamAttributes a = reader.attributes();
    if (!a.hasAttribute(QLatin1String(name))) return def;
    const QStringView text = a.value(QLatin1String(name));
    bool ok = false;
    const double value = text.toDouble(&ok);
    // NaN and infinities fail here; an empty attribute fails as no number.
    if (ok && std::isfinite(value) && value >= low && value <= high) return value;
    // Only the first error is raised, so the reader's message names the earliest bad value. The
    // default is returned either way.
    if (!reader.hasError())
        reader.raiseError(QStringLiteral("<%1> 的 %2=\"%3\" 不是 %4 到 %5 之间的数")
                              .arg(reader.name(), QLatin1String(name), text, QString::number(low), QString::number(high)));
    return def;
}

}  // namespace report
