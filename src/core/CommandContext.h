#pragma once
// What every command of the main window is handed: the window's state, the user, the table store
// and where the files are. Commands are plain functions over this, so the window, the batch command
// line and the tests run the very same routines.

#include <filesystem>

#include "core/MainWindowState.h"
#include "core/Outcome.h"
#include "tables/DataFiles.h"
#include "tables/TableStore.h"
#include "ui/Desktop.h"

namespace quorvel::core {

struct CommandContext;

// Shows the import window modally and returns when it is gone. The window opens the roster table
// (its table-path handler) and, when the user starts the run, fills it. Done when the run filled the
// roster table and it was written; refused when the window closed without that (with the message it
// showed); failed when the roster table could not be opened or written.
class ImportWindowHost {
public:
    virtual ~ImportWindowHost() = default;
    virtual Outcome runModal(CommandContext& context) = 0;
};

struct CommandContext {
    MainWindowState& window;
    ui::Desktop& desktop;
    tables::TableStore& store;
    tables::DataPaths paths;
    std::filesystem::path rulesFile;  // the division rules: locks (section zd), together, apart (INI)
    ImportWindowHost* importWindow = nullptr;
    // Effects that only make sense in a window: the import run's progress animation sleeps.
    bool animate = true;
};

}  // namespace quorvel::core
