#pragma once
// quorvel-cli's exit status, the same for every command.

namespace quorvel::batch {

// kFailure: the command ran and could not do what was asked (one line on standard error says why);
// kUsage: the arguments were refused before anything was read or written.
enum ExitStatus { kSuccess = 0, kFailure = 1, kUsage = 2 };

}  // namespace quorvel::batch
