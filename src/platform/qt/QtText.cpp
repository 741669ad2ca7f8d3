#include "platform/qt/QtText.h"

#include "text/Gb18030.h"

namespace quorvel::qt {

QString fromGbk(std::string_view gbk) {
    const std::string utf8 = text::gb18030ToUtf8Lossy(gbk);
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

std::string toGbk(const QString& text) {
    // A QString is always encodable: GB18030 covers all of Unicode. Lone surrogates cannot come
    // from UTF-8 conversion of valid input, so nullopt is not expected; keep the text empty then.
    const QByteArray utf8 = text.toUtf8();
    return text::utf8ToGb18030(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())))
        .value_or(std::string());
}

}  // namespace quorvel::qt
