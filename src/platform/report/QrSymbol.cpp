#include "platform/report/QrSymbol.h"

#include <qrencode.h>

namespace Report {

QrSymbol EncodeQr(const QString &text, QrLevel level, QString *error)
{
    QrSymbol symbol;
    if (text.isEmpty()) {
        if (error != nullptr)
            *error = QStringLiteral("二维码内容为空");
        return symbol;
    }
    static const QRecLevel levels[] = {QR_ECLEVEL_L, QR_ECLEVEL_M, QR_ECLEVEL_Q, QR_ECLEVEL_H};
    const QRecLevel ecLevel = levels[static_cast<int>(level)];
    const QByteArray utf8 = text.toUtf8();
    QRcode *code = nullptr;
    if (utf8.size() == text.size() && !utf8.contains('\0')) {
        // ASCII: digit and upper-case runs in their compact modes, the rest as bytes.
        code = QRcode_encodeString(utf8.constData(), 0, ecLevel, QR_MODE_8, 1);
    } else if (QRinput *input = QRinput_new2(0, ecLevel)) {
        // Other text as UTF-8 bytes behind the ECI designator 26 (UTF-8), so that readers do not take
        // the bytes for another character set.
        if (QRinput_appendECIheader(input, 26) == 0 &&
            QRinput_append(input, QR_MODE_8, static_cast<int>(utf8.size()),
                           reinterpret_cast<const unsigned char *>(utf8.constData())) == 0)
            code = QRcode_encodeInput(input);
        QRinput_free(input);
    }
    if (code == nullptr) {
        if (error != nullptr)
            *error = QStringLiteral("二维码内容过长（%1 字节）").arg(utf8.size());
        return symbol;
    }
    symbol.size = code->width;
    symbol.modules.resize(static_cast<qsizetype>(code->width) * code->width);
    for (qsizetype i = 0; i < symbol.modules.size(); ++i)
        symbol.modules[i] = static_cast<char>(code->data[i] & 1);
    QRcode_free(code);
    return symbol;
}

} // namespace Report
