// The bind and unbind commands, and the key bindings' lines in the
// configuration file: only what differs from the defaults is written, so a
// file without bind lines (an older one, a new player's) plays with today's
// keys and a change of the defaults reaches every player who kept them.
#include <cstring>
#include <string>
#include <vector>

#include "base/i18n.h"
#include "client/bindings.h"
#include "client/client.h"
#include "client/keys.h"
#include "console/commands.h"
#include "console/console.h"
#include "game/misc.h"

// Console lines hold 80 characters: a long list goes on over more lines,
// each after the first indented as far as the text of the first.
static void printWrapped(const std::string &first, const std::vector<std::string> &items, const char *separator) {
    std::string line = first, indent(first.size(), ' ');
    bool empty = true;
    for (std::size_t i = 0; i < items.size(); i++) {
        std::string item = items[i] + (i + 1 < items.size() ? separator : "");
        if (!empty && line.size() + item.size() > 80) {
            line.erase(line.find_last_not_of(' ') + 1);
            console_print("%s", line.c_str());
            line = indent;
        }
        line += item;
        empty = false;
    }
    console_print("%s", line.c_str());
}

static void printBindings() {
    console_print(tr("Key bindings (bind <key> <action>, unbind <key>):"));
    for (int a = 0; a < BIND_COUNT; a++) {
        char first[32];
        misc_format(first, "  %-10s ", bindActions[a].name);
        std::vector<std::string> keys = bindings_keysOf(a);
        if (keys.empty()) keys.push_back("(no key)");
        printWrapped(first, keys, ", ");
    }
}

static void printActions() {
    std::vector<std::string> names;
    for (int a = 0; a < BIND_COUNT; a++) names.push_back(bindActions[a].name);
    printWrapped("  actions: ", names, " ");
}

static void unknownKey(const char *command, const std::string &key) {
    console_print(tr("%s: no key is called \"%s\""), command, key.c_str());
    console_print(tr("  keys as bind lists them: Left, A, Space, Return, F1, Keypad 1, Pad A"));
}

// The console has to stay reachable: its last key is neither unbound nor
// bound to something else.
static bool takesLastConsoleKey(int key, int newAction) {
    if (bindings_actionOf(key) != BIND_CONSOLE || newAction == BIND_CONSOLE) return false;
    if (bindings_keysOf(BIND_CONSOLE).size() > 1) return false;
    console_print(tr("%s is the console's only key: bind another key to console first"), keys_name(key));
    return true;
}

static void showKey(int key) {
    int action = bindings_actionOf(key);
    if (action == BIND_NONE)
        console_print(tr("%s is not bound"), keys_name(key));
    else
        console_print(tr("%s is bound to %s"), keys_name(key), bindActions[action].name);
}

// "bind" lists; "bind <key>" shows the key; "bind <key> <action>" binds.
// Key names may hold spaces ("Keypad 1"): the action is the last word.
static int commandBind(const char *argument) {
    if (!argument[0]) {
        printBindings();
        return 0;
    }
    std::string text(argument);
    std::size_t space = text.rfind(' ');
    std::string keyPart = space == std::string::npos ? text : text.substr(0, space);
    std::string actionPart = space == std::string::npos ? std::string() : text.substr(space + 1);
    int action = actionPart.empty() ? BIND_NONE : bindings_findAction(actionPart.c_str());
    if (action != BIND_NONE) {
        int key = keys_byName(keyPart.c_str());
        if (key == KEY_UNKNOWN) {
            unknownKey("bind", keyPart);
            return 1;
        }
        if (takesLastConsoleKey(key, action)) return 1;
        bindings_bind(key, action);
        return 0;
    }
    int whole = keys_byName(argument);
    if (whole != KEY_UNKNOWN) {
        showKey(whole);
        return 0;
    }
    if (space != std::string::npos && keys_byName(keyPart.c_str()) != KEY_UNKNOWN) {
        console_print(tr("bind: no action is called \"%s\""), actionPart.c_str());
        printActions();
        return 1;
    }
    unknownKey("bind", keyPart);
    return 1;
}

static int commandUnbind(const char *argument) {
    if (!argument[0]) {
        usage("unbind");
        return 0;
    }
    int key = keys_byName(argument);
    if (key == KEY_UNKNOWN) {
        unknownKey("unbind", argument);
        return 1;
    }
    if (bindings_actionOf(key) == BIND_NONE) {
        console_print(tr("%s is not bound"), keys_name(key));
        return 0;
    }
    if (takesLastConsoleKey(key, BIND_NONE)) return 1;
    bindings_unbind(key);
    return 0;
}

static void bindLines(CommandLineOut out, void *context) {
    for (const std::string &line : bindings_changes()) out(line.c_str(), context);
}

void client_registerBindCommands() {
    commands_register("bind", commandBind);
    commands_register("unbind", commandUnbind);
    // One writer and one reset for both rows: the configuration file writes
    // the bind and unbind lines together.
    commands_keep("bind", bindLines, bindings_resetDefaults);
    commands_keep("unbind", bindLines, bindings_resetDefaults);
}
