#include "cli/Batch.h"

#include <exception>

#include "cli/TerminalStream.h"

#ifndef QUORVEL_VERSION
#define QUORVEL_VERSION "0"
#endif

namespace quorvel::batch {

int runCommandLine(const std::vector<std::string>& arguments, const std::filesystem::path& programDirectory,
                   std::ostream& terminalOut, std::ostream& terminalErr) {
    // Texts from files (cells, names, a record's fields, file names) reach both: nothing of them may
    // drive the terminal.
    TerminalStream out(terminalOut);
    TerminalStream err(terminalErr);
    const ParsedArguments parsed = parseArguments(arguments);
    if (!parsed.error.empty()) {
        err << "quorvel-cli: " << parsed.error << " (see quorvel-cli --help)\n";
        return kUsage;
    }
    // The last line of defence: whatever escapes the routines (a roster too large for memory, a
    // file-system call that throws) ends the run with one line, never an abort with a trace.
    try {
        switch (parsed.command) {
            case ParsedArguments::Command::Help:
                out << usageText();
                return kSuccess;
            case ParsedArguments::Command::Version:
                out << "quorvel-cli " << QUORVEL_VERSION << '\n';
                return kSuccess;
            case ParsedArguments::Command::Divide:
                return runDivide(parsed.divide, programDirectory, out, err);
            case ParsedArguments::Command::Read:
                return runRead(parsed.read, out, err);
            case ParsedArguments::Command::Rules:
                return runRules(parsed.divide.rulesFile, out, err);
            case ParsedArguments::Command::Fingerprint:
                return runFingerprint(parsed.divide, out, err);
            case ParsedArguments::Command::Verify:
                return runVerify(parsed.verify, parsed.divide, out, err);
        }
    } catch (const std::exception& exception) {
        err << "quorvel-cli: " << oneLine(exception.what()) << '\n';
        return kFailure;
    }
    return kUsage;
}

}  // namespace quorvel::batch
