/*
 * Answers a message box with true without waiting, its GB18030 text written as UTF-8 if a stream
 * was given.
 */
#include "cli/BatchDesktop.h"

#include "text/Gb18030.h"

namespace quorvel::batch {

bool BatchDesktop::messageBox(std::string_view message, std::string_view, ui::MessageButtons) {
    if (m_messages) {
        *m_messages << text::gb18030ToUtf8Lossy(message) << '\n';
    }
    return true;
}

}  // namespace quorvel::batch
