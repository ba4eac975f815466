#pragma once

#include <QString>

namespace ProductInfo {
inline const QString Name = QStringLiteral("Qelvaro");
inline const QString Version = QStringLiteral("V2019.03.11");
// "Qelvaro-V2019.03.11": the caption of the login window.
inline QString NameAndVersion()
{
    return Name + QLatin1Char('-') + Version;
}
} // namespace ProductInfo
