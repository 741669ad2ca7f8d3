#pragma once
// GBK (the core's texts) to and from QString, at the Qt edge only.

#include <QString>
#include <string>
#include <string_view>

namespace quorvel::qt {

QString fromGbk(std::string_view gbk);  // undecodable bytes show as U+FFFD
std::string toGbk(const QString& text);

}  // namespace quorvel::qt
