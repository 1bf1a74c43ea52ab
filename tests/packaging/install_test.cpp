// The game as a packager and a player who installs it see it: the install
// layout (into a scratch DESTDIR), the installed game started from / with
// empty per-user folders under the virtual screen (menu pictures drawn,
// private configuration, screenshots in the player's folder, nothing left
// in the working directory), the installed dedicated server started from
// another folder answering a client, the command line's output and exit
// status, output to a pipe without colour codes, and the desktop entry and
// AppStream metadata as their validators see them. The Debian packages
// have their own test (package_test.sh). CTest label "packaging".
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "render/textures.h"
#include "test_client.h"
#include "test_server.h"

// Installs the build once into a scratch tree, then starts the installed programs from there and
// checks what they print, write and return. The suite's set-up fills the shared paths, and a
// failed install fails every test before its body runs. A test takes its own folders under the
// scratch root, starts a child process with a chosen directory and environment, and polls the
// child's log file for a line that shows it is ready. Only then does it connect, press keys or
// stop the child and read what was left behind. The variable declared here is the test's own
// environment, which each child's is built from.
extern char **environ;

namespace {

// A file that cannot be opened gives an empty string, just like an empty file. Callers that must
// tell the two apart check for existence or for content themselves.
std::string readAll(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

bool exists(const std::string &path) { return access(path.c_str(), F_OK) == 0; }

// Only the nine permission bits are kept, so a result compares directly with a value such as 0700.
// A failed stat gives -1, which equals no mode, so a missing file fails the comparison too.
int modeOf(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? (int)(st.st_mode & 0777) : -1;
}

// The name goes into the command unquoted, so it must be a plain word. The shell's own lookup
// gives exit status 0 when the tool is found.
bool haveTool(const char *name) {
    std::string cmd = std::string("command -v ") + name + " >/dev/null 2>&1";
    return std::system(cmd.c_str()) == 0;
}

// Runs a shell command; its standard output (and error, with 2>&1 in cmd).
std::string shell(const std::string &cmd, int *status = nullptr) {
    std::string out;
    FILE *p = popen(cmd.c_str(), "r");
    // When the pipe cannot be opened, *status is left as the caller had it. The install step
    // starts from -1, so there this reads as a failure.
    if (!p) return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    // pclose returns a wait status, not an exit code. A shell ended by a signal has no exit code
    // and is reported as -1.
    int rc = pclose(p);
    if (status) *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    return out;
}

// A folder that is missing or unreadable gives an empty list, the same as an empty one; the
// screenshot polling relies on this before the folder exists. Names come in readdir order,
// unsorted, so a comparison needs a set, a size or the same folder listed twice.
std::vector<std::string> listDir(const std::string &dir) {
    std::vector<std::string> names;
    if (DIR *d = opendir(dir.c_str())) {
        while (dirent *e = readdir(d))
            if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, "..")) names.push_back(e->d_name);
        closedir(d);
    }
    return names;
}

// A program run as a player would: its own working directory and
// environment (the test's own, with the game's variables replaced),
// standard output and error in files.
struct Program {
    // Above 0 only from a successful fork until the child is reaped, then -1 again. alive() and
    // stop() both test it, so a process number that the system may have given to another process
    // is not signalled.
    pid_t pid = -1;
    std::string out, err;  // file names
    // Filled in by alive() when it reaps the child: the exit code, or 128 plus the signal number,
    // so an end by SIGTERM (15) reads 143. It stays -1 when stop() has to use SIGKILL.
    int status = -1;

    // A failed ASSERT returns from the test body at once; stopping here keeps the child from
    // outliving the test that started it.
    ~Program() { stop(); }
    bool start(const std::vector<std::string> &args, const std::string &cwd, const std::vector<std::string> &vars,
               const std::string &logBase) {
        out = logBase + ".out";
        err = logBase + ".err";
        std::vector<std::string> env;
        // Inherited variables with the game's prefix are dropped, so settings in the tester's
        // shell do not alter the run. The test's own are appended after this loop, so a test can
        // still set one with that prefix.
        for (char **e = environ; *e; e++) {
            std::string v = *e;
            bool replaced = v.rfind("TARNWICK_", 0) == 0;
            // Names are compared up to and including the equals sign. For "HOME=/x" the first 5
            // characters are compared, so an inherited "HOME=/y" is replaced while "HOMEDIR=/y"
            // stays. An entry with an empty value still replaces the inherited one.
            for (const std::string &n : vars)
                if (v.compare(0, n.find('=') + 1, n, 0, n.find('=') + 1) == 0) replaced = true;
            if (!replaced) env.push_back(v);
        }
        env.insert(env.end(), vars.begin(), vars.end());
        pid = fork();
        if (pid < 0) return false;
        if (pid == 0) {
            // The logs are opened before the chdir, so a relative log name would be taken from the
            // test's folder and not from the child's.
            int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            int in = open("/dev/null", O_RDONLY);
            // The child leaves with _exit so that it does not run the test program's exit handlers
            // or flush its copied stdio buffers a second time.
            if (o < 0 || e < 0 || in < 0 || chdir(cwd.c_str()) != 0) _exit(127);
            dup2(o, 1);
            dup2(e, 2);
            dup2(in, 0);
            // These vectors only borrow the characters of args and env, which stay unchanged until
            // execve replaces the process. Both lists must end in a null pointer.
            std::vector<char *> argv, envp;
            for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
            argv.push_back(nullptr);
            for (const std::string &v : env) envp.push_back(const_cast<char *>(v.c_str()));
            envp.push_back(nullptr);
            // execve does not search PATH, so the first argument must be a path to the program. It
            // returns only on failure, and the child then ends with 127.
            execve(argv[0], argv.data(), envp.data());
            _exit(127);
        }
        // True means only that the fork worked. A bad folder, log file or program path shows up
        // later as exit status 127.
        return true;
    }
    // Asking also reaps: the first call after the child's end stores its status and clears pid,
    // and later calls return false without another waitpid.
    bool alive() {
        if (pid <= 0) return false;
        int st = 0;
        if (waitpid(pid, &st, WNOHANG) == 0) return true;
        status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
        pid = -1;
        return false;
    }
    // Waits at most `ms` for the end; the exit status, -1 when still running.
    int wait(int ms) {
        // Polls every 50 ms, so 20000 allows up to 400 sleeps. If the loop ends because the child
        // was reaped, the last alive() sees pid -1 and the stored status is returned.
        for (int waited = 0; waited < ms && alive(); waited += 50) usleep(50000);
        return alive() ? -1 : status;
    }
    // Asks with SIGTERM first, which gives the program up to 3 seconds to finish, then uses
    // SIGKILL and a blocking waitpid so that no zombie stays. Calling it again, or before start(),
    // does nothing.
    void stop() {
        if (pid <= 0) return;
        kill(pid, SIGTERM);
        if (wait(3000) < 0 && pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            pid = -1;
        }
    }
    std::string output() const { return readAll(out); }
    std::string errors() const { return readAll(err); }
    // Reads the whole log again every 100 ms. It gives up early when the child has ended, so a
    // crash at start does not cost the full time.
    bool waitOutput(const std::string &needle, int ms = 30000) {
        for (int waited = 0; waited < ms; waited += 100) {
            if (output().find(needle) != std::string::npos) return true;
            // The child may have written the line and ended between the read above and this check,
            // so the log is read once more after its end.
            if (!alive()) return output().find(needle) != std::string::npos;
            usleep(100000);
        }
        return false;
    }
};

// The paths are static because googletest makes a new fixture object for each test while the
// install is done once. Tests therefore share the tree and keep apart by using different folder
// and log names.
class Installed : public ::testing::Test {
protected:
    static std::string root, dest, bin;
    static bool installed;

    static void SetUpTestSuite() {
        // mkdtemp writes the final name over the X's, so this must be a writable array. If it
        // fails, root stays empty and installed stays false: the tests fail in SetUp and nothing
        // is removed at the end.
        char tmpl[] = "/tmp/tw-install-XXXXXX";
        if (!mkdtemp(tmpl)) return;
        root = tmpl;
        dest = root + "/dest";
        bin = dest + "/usr/bin/tarnwick";
        int status = -1;
        // DESTDIR is put in front of the prefix, so a file meant for /usr/bin lands in
        // dest/usr/bin, and no root rights are needed.
        std::string log = shell("DESTDIR='" + dest + "' '" TARNWICK_CMAKE "' --install '" TARNWICK_BUILD_DIR
                                "' --prefix /usr 2>&1",
                                &status);
        installed = status == 0 && exists(bin);
        if (!installed) std::fprintf(stderr, "install failed:\n%s\n", log.c_str());
    }
    static void TearDownTestSuite() {
        // Setting TW_KEEP to anything keeps the scratch tree, logs included, for a look after a
        // failure.
        if (!root.empty() && !std::getenv("TW_KEEP")) shell("rm -rf '" + root + "'");
    }
    void SetUp() override { ASSERT_TRUE(installed) << "cmake --install into " << dest << " failed"; }

    // A fresh folder below the test's scratch directory.
    std::string folder(const std::string &name) {
        // Emptied before use, so a later check that the folder is empty, or holds a given number
        // of files, counts only what this test's programs wrote.
        std::string d = root + "/" + name;
        shell("rm -rf '" + d + "' && mkdir -p '" + d + "'");
        return d;
    }
    std::string serverConfig(const std::string &dir, int port, const std::string &extra = "") {
        std::string cfg = dir + "/server.cfg";
        // The stream is a temporary that closes at the end of the statement, so the file is
        // complete before a server reads it. Extra lines come after the default map, and the
        // failing-map test counts on a second sv_map replacing the first.
        std::ofstream(cfg) << "sv_port " << port << "\nsv_map varlop1\n" << extra;
        return cfg;
    }
};
std::string Installed::root, Installed::dest, Installed::bin;
bool Installed::installed = false;

TEST_F(Installed, LayoutHoldsTheProgramItsDataAndTheDesktopFilesButNoTestsOrTools) {
    const char *files[] = {
        "usr/bin/tarnwick",
        "usr/share/tarnwick/maps/varlop1.twm",
        "usr/share/tarnwick/graphics/ui/mainmenu.png",
        "usr/share/tarnwick/graphics/ui/de/mainmenu.png",
        "usr/share/tarnwick/graphics/ui/fr/options.png",
        "usr/share/locale/de/LC_MESSAGES/tarnwick.mo",
        "usr/share/locale/fr/LC_MESSAGES/tarnwick.mo",
        "usr/share/tarnwick/sounds/click.wav",
        "usr/share/applications/tarnwick.desktop",
        "usr/share/icons/hicolor/48x48/apps/tarnwick.png",
        "usr/share/icons/hicolor/128x128/apps/tarnwick.png",
        "usr/share/icons/hicolor/256x256/apps/tarnwick.png",
        "usr/share/metainfo/io.github.tarnwick.tarnwick.metainfo.xml",
        "usr/share/man/man6/tarnwick.6",
        "usr/share/man/man6/tarnwick-server.6",
        "usr/share/man/man6/tarnwick-master.6",
        "usr/share/doc/tarnwick/README.md",
        "usr/share/doc/tarnwick/LICENSE",
        "usr/share/doc/tarnwick/screenshots/game.png",
        "usr/share/doc/tarnwick/screenshots/menu.png",
        "etc/tarnwick/server.cfg",
        "usr/lib/systemd/system/tarnwick-server.service",
        "usr/lib/systemd/system/tarnwick-master.service",
    };
    // EXPECT rather than ASSERT, so one run names every missing file.
    for (const char *f : files) EXPECT_TRUE(exists(dest + "/" + f)) << f;
    // Checks the other direction: the server and master programs may be absent, but any other name
    // in the folder fails.
    for (const std::string &b : listDir(dest + "/usr/bin"))
        EXPECT_TRUE(b == "tarnwick" || b == "tarnwick-server" || b == "tarnwick-master") << "installed: " << b;
    // Sets are compared because listDir has no fixed order. An extra folder fails here as well as
    // a missing one.
    EXPECT_EQ((std::set<std::string>{"maps", "graphics", "sounds"}),
              [&] {
                  std::vector<std::string> v = listDir(dest + "/usr/share/tarnwick");
                  return std::set<std::string>(v.begin(), v.end());
              }());
    std::string unit = readAll(dest + "/usr/lib/systemd/system/tarnwick-server.service");
    // The newline is part of the text looked for, so a further argument at the end of the command
    // fails too.
    EXPECT_NE(std::string::npos, unit.find("ExecStart=/usr/bin/tarnwick-server -c %d/server.cfg\n")) << unit;
    EXPECT_NE(std::string::npos, unit.find("LoadCredential=server.cfg:/etc/tarnwick/server.cfg\n")) << unit;
    EXPECT_NE(std::string::npos, unit.find("DynamicUser=yes")) << unit;
    std::string list = readAll(dest + "/usr/lib/systemd/system/tarnwick-master.service");
    EXPECT_NE(std::string::npos, list.find("ExecStart=/usr/bin/tarnwick-master --port 22299 --list "
                                           "%t/tarnwick-master/servers.json\n"))
        << list;
    EXPECT_NE(std::string::npos, readAll(dest + "/usr/share/doc/tarnwick/LICENSE").find("Bitstream"));
}

TEST_F(Installed, DesktopEntryAndMetadataPassTheirValidators) {
    if (!haveTool("desktop-file-validate") || !haveTool("appstreamcli"))
        GTEST_SKIP() << "desktop-file-validate or appstreamcli missing (tools/install-deps.sh)";
    int status = -1;
    std::string out = shell("desktop-file-validate '" + dest + "/usr/share/applications/tarnwick.desktop' 2>&1", &status);
    EXPECT_EQ(0, status) << out;
    // The output must be empty besides the zero status, so a hint or warning that leaves the
    // status at 0 still fails.
    EXPECT_EQ("", out);
    std::string metainfo = dest + "/usr/share/metainfo/io.github.tarnwick.tarnwick.metainfo.xml";
    out = shell("appstreamcli validate --no-net --pedantic '" + metainfo + "' 2>&1", &status);
    EXPECT_EQ(0, status) << out;
    EXPECT_NE(std::string::npos, out.find("Validation was successful")) << out;
    // Every screenshot it shows is one the game package carries.
    std::string meta = readAll(metainfo);
    int shots = 0;
    for (size_t at = meta.find("/screenshots/"); at != std::string::npos; at = meta.find("/screenshots/", at + 1)) {
        size_t end = meta.find('<', at);
        // "/screenshots/" is 13 characters long, and the name runs from there to the next tag. In
        // "/screenshots/game.png<" with at = 0, end is 21 and the length is 21 - 0 - 13 = 8, which
        // gives "game.png".
        std::string name = meta.substr(at + 13, end - at - 13);
        EXPECT_TRUE(exists(dest + "/usr/share/doc/tarnwick/screenshots/" + name)) << name;
        shots++;
    }
    // Without this count, metadata with no screenshot links would pass, since the loop would check
    // nothing.
    EXPECT_EQ(2, shots);
    // The man pages format without warnings.
    if (haveTool("man")) {
        for (const char *page : {"tarnwick.6", "tarnwick-server.6", "tarnwick-master.6"}) {
            // The order of the redirections matters: standard error goes to the pipe first, then
            // standard output is dropped. Only the warnings come back, not the formatted page.
            out = shell("MANWIDTH=80 man --warnings -l '" + dest + "/usr/share/man/man6/" + page + "' 2>&1 >/dev/null",
                        &status);
            EXPECT_EQ("", out) << page;
        }
    }
}

TEST_F(Installed, HelpVersionAndUnknownOptions) {
    std::string dir = folder("cmdline");
    // Each case names text for one stream and leaves the other null. The named stream must contain
    // the text and the other must be empty, so help belongs on standard output and usage errors on
    // standard error.
    struct Case {
        std::vector<std::string> args;
        int status;
        const char *inOut, *inErr;
    } cases[] = {
        {{"--help"}, 0, "Usage: tarnwick [dedicated] [-c FILE] [--data DIR]", nullptr},
        {{"-h"}, 0, "Usage: tarnwick [dedicated] [-c FILE] [--data DIR]", nullptr},
        {{"--version"}, 0, "tarnwick 0.18 (protocol 0.12)\n", nullptr},
        {{"--no-such-option"}, 2, nullptr, "Usage: tarnwick [dedicated] [-c FILE] [--data DIR]"},
        {{"dedicated", "-q"}, 2, nullptr, "Usage: tarnwick"},
        {{"--data"}, 2, nullptr, "Usage: tarnwick"},
        // Strict: a "-c" without its file, a stray word, "dedicated" out of
        // place, a bot's bad option: usage errors before any banner or file.
        {{"-c"}, 2, nullptr, "tarnwick: -c: needs a file\nUsage: tarnwick"},
        {{"foo"}, 2, nullptr, "tarnwick: foo: unexpected argument\nUsage: tarnwick"},
        {{"--windowed", "dedicated"}, 2, nullptr, "tarnwick: dedicated: unexpected argument"},
        {{"bot", "--bogus"}, 2, nullptr, "usage: tarnwick bot"},
        // --data must name a data folder: the game needs its pictures, a
        // server its maps.
        {{"--data", "/"}, 2, nullptr, "tarnwick: --data /: not a data folder"},
        {{"dedicated", "--data", "/usr"}, 2, nullptr, "tarnwick: --data /usr: not a data folder (no maps/ in it)"},
    };
    for (const Case &c : cases) {
        std::string line;
        for (const std::string &a : c.args) line += " " + a;
        SCOPED_TRACE(line);
        Program r;
        std::vector<std::string> argv = {bin};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        ASSERT_TRUE(r.start(argv, dir, {"HOME=" + dir}, dir + "/run"));
        // A program that hangs, or opens the game instead of ending, gives -1 here and fails
        // against 0 or 2. The Program's destructor then stops it.
        EXPECT_EQ(c.status, r.wait(20000));
        if (c.inOut) {
            EXPECT_NE(std::string::npos, r.output().find(c.inOut)) << r.output();
            EXPECT_EQ("", r.errors());
        }
        if (c.inErr) {
            EXPECT_NE(std::string::npos, r.errors().find(c.inErr)) << r.errors();
            EXPECT_EQ("", r.output());
        }
    }
    Program v;
    ASSERT_TRUE(v.start({bin, "--version"}, dir, {}, dir + "/v"));
    ASSERT_EQ(0, v.wait(20000));
    EXPECT_EQ("tarnwick 0.18 (protocol 0.12)\n", v.output());
    // The server program, where it is built, answers the same way.
    std::string server = dest + "/usr/bin/tarnwick-server";
    if (exists(server)) {
        struct ServerCase {
            const char *arg;
            int status;
            const char *inOut, *inErr;
        } serverCases[] = {
            {"--help", 0, "Usage: tarnwick-server [-c FILE] [--data DIR]", nullptr},
            {"--version", 0, "tarnwick-server 0.18 (protocol 0.12)\n", nullptr},
            {"--bogus", 2, nullptr, "Usage: tarnwick-server [-c FILE] [--data DIR]"},
        };
        for (const ServerCase &c : serverCases) {
            SCOPED_TRACE(std::string("tarnwick-server ") + c.arg);
            Program r;
            ASSERT_TRUE(r.start({server, c.arg}, dir, {"HOME=" + dir}, dir + "/srv"));
            EXPECT_EQ(c.status, r.wait(20000));
            if (c.inOut) {
                EXPECT_NE(std::string::npos, r.output().find(c.inOut)) << r.output();
            }
            if (c.inErr) {
                EXPECT_NE(std::string::npos, r.errors().find(c.inErr)) << r.errors();
            }
        }
        // The logs of the optional server runs are removed so that the count below is the same
        // with and without that program.
        std::remove((dir + "/srv.out").c_str());
        std::remove((dir + "/srv.err").c_str());
    }
    // The runs share their log names and truncate them, so four files remain: two from the loop
    // and two from the version run. The folder was also their working directory, so a file they
    // wrote there would make five.
    EXPECT_EQ((std::vector<std::string>{"run.out", "run.err", "v.out", "v.err"}).size(), listDir(dir).size());
}

TEST_F(Installed, DedicatedServerFromAnotherFolderServesItsMapWithStampedPlainLines) {
    std::string cfgDir = folder("srvcfg"), cwd = folder("srvcwd"), home = folder("srvhome");
    int port = test_freePort();
    std::string cfg = serverConfig(cfgDir, port);
    // tarnwick-server where it is built, else the game's own dedicated mode.
    std::string server = dest + "/usr/bin/tarnwick-server";
    std::vector<std::string> args = {bin, "dedicated", "-c", cfg};
    if (exists(server)) args = {server, "-c", cfg};
    Program s;
    ASSERT_TRUE(s.start(args, cwd, {"HOME=" + home}, root + "/srv"));
    // The client connects only after this line, as an earlier attempt could reach a port that
    // nobody listens on yet.
    ASSERT_TRUE(s.waitOutput("  server: listening.")) << s.output() << s.errors();
    TestClient c;
    ASSERT_TRUE(c.connect(port));
    TestMessage state;
    ASSERT_TRUE(c.hello(&state)) << state.str();
    EXPECT_NE(std::string::npos, state.str().find("varlop1")) << state.str();
    c.close();
    // Stopped before its log is read, so the lines checked below include those written while
    // shutting down and none is still being written.
    s.stop();
    // Each line starts with the date and time; no colour codes reach a file.
    std::istringstream lines(s.output());
    std::string l;
    int count = 0;
    while (std::getline(lines, l)) {
        count++;
        // The stamp has the form "YYYY-MM-DD HH:MM:SS ", with dashes at 4 and 7, spaces at 10 and
        // 19 and colons at 13 and 16. That takes 20 characters, and a shorter line must end the
        // test before it is indexed.
        ASSERT_GE(l.size(), 20u) << l;
        EXPECT_TRUE(l[4] == '-' && l[7] == '-' && l[10] == ' ' && l[13] == ':' && l[16] == ':' && l[19] == ' ')
            << l;
        EXPECT_EQ(std::string::npos, l.find("^1")) << l;
        EXPECT_EQ(std::string::npos, l.find("^2")) << l;
    }
    // At least four lines must have been checked, so an empty log cannot pass the loop above.
    EXPECT_GT(count, 3);
    EXPECT_TRUE(listDir(cwd).empty()) << "the server wrote into its working directory";
    EXPECT_TRUE(listDir(home).empty()) << "a server with -c keeps out of the home folder";
}

TEST_F(Installed, APlayersOwnMapIsFoundBeforeTheInstalledOnes) {
    std::string cwd = folder("ownmapcwd"), home = folder("ownmaphome");
    std::string mine = home + "/.local/share/tarnwick/maps";
    ASSERT_EQ(0, std::system(("mkdir -p '" + mine + "'").c_str()));
    // The installed map under a name of its own, and one that hides an installed name.
    std::string installed = readAll(dest + "/usr/share/tarnwick/maps/varlop1.twm");
    ASSERT_FALSE(installed.empty());
    std::ofstream(mine + "/mine.twm") << installed;
    int port = test_freePort();
    std::string cfg = cwd + "/server.cfg";
    std::ofstream(cfg) << "sv_port " << port << "\nsv_map mine\n";
    Program s;
    ASSERT_TRUE(s.start({bin, "dedicated", "-c", cfg}, cwd, {"HOME=" + home}, root + "/ownmap"));
    ASSERT_TRUE(s.waitOutput("  server: listening.")) << s.output() << s.errors();
    // The second server is given the same port, so the first must be gone; otherwise a busy port,
    // and not the map, could be what stops it.
    s.stop();
    // A broken file makes the search order visible: the server fails only if it takes this one,
    // while an installed map of that name found first would let it listen.
    std::ofstream(mine + "/wxw1.twm") << "not a map\n";
    std::ofstream(cfg) << "sv_port " << port << "\nsv_map wxw1\n";
    Program bad;
    ASSERT_TRUE(bad.start({bin, "dedicated", "-c", cfg}, cwd, {"HOME=" + home}, root + "/ownmap2"));
    EXPECT_EQ(1, bad.wait(30000)) << bad.output();
    EXPECT_EQ(std::string::npos, bad.output().find("  server: listening.")) << bad.output();
}

TEST_F(Installed, FailuresGoToStandardErrorToo) {
    std::string cwd = folder("failcwd");
    std::string cfg = serverConfig(cwd, test_freePort(), "sv_map nosuchmap\n");
    Program s;
    ASSERT_TRUE(s.start({bin, "dedicated", "-c", cfg}, cwd, {"HOME=" + cwd}, root + "/fail"));
    EXPECT_EQ(1, s.wait(30000));
    EXPECT_NE(std::string::npos, s.output().find("  server: couldn't load map: nosuchmap.")) << s.output();
    EXPECT_NE(std::string::npos, s.errors().find("  server: couldn't load map: nosuchmap.")) << s.errors();
    EXPECT_EQ(std::string::npos, s.errors().find("listening")) << s.errors();
    EXPECT_EQ(std::string::npos, s.output().find('^')) << s.output();
    // Through a pipe as well: the banner's colour codes are left out.
    std::string piped = shell("cd '" + cwd + "' && env -u TARNWICK_LOG HOME='" + cwd + "' '" + bin +
                              "' dedicated -c '" + cfg + "' 2>/dev/null | cat");
    // This run goes through shell(), which passes on the test's whole environment, so the command
    // itself unsets the log variable and sets HOME. The pipeline's exit status would be that of
    // cat, so only the text is checked.
    EXPECT_NE(std::string::npos, piped.find("Hello, this is Tarnwick, version 0.18.")) << piped;
    EXPECT_EQ(std::string::npos, piped.find('^')) << piped;
}

// A screenshot, read with the game's own BMP reader.
struct Shot {
    std::string bytes;
    // Zeroed at the start because the destructor hands it to textures_freePicture even when
    // parsing failed. A copied Shot would hand over the same picture twice, so it is built in
    // place and not copied.
    BmpPicture pic{};
    bool ok = false;
    explicit Shot(const std::string &path) : bytes(readAll(path)) {
        ok = textures_parsePicture((const unsigned char *)bytes.data(), bytes.size(), &pic) == 0;
    }
    ~Shot() { textures_freePicture(&pic); }
};

// Started from the menu, the game's working directory is the home folder;
// one that holds maps/ and graphics/ of the player's own is no data folder:
// the installed pictures load and nothing is written there.
TEST_F(Installed, AHomeFolderWithMapsAndGraphicsIsNotTakenForTheData) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
    std::string home = folder("lookalike");
    ASSERT_EQ(0, std::system(("mkdir -p '" + home + "/maps' '" + home + "/graphics/ui'").c_str()));
    std::ofstream(home + "/maps/mine.twm") << "not the game's\n";
    Program g;
    // The XDG variables are set but empty, which replaces the tester's own values, and the XDG
    // rules treat empty as unset. The settings are therefore expected below HOME in .config. The
    // dummy audio driver removes the need for a sound device.
    ASSERT_TRUE(g.start({bin}, home, {"HOME=" + home, "XDG_CONFIG_HOME=", "XDG_DATA_HOME=", "SDL_AUDIODRIVER=dummy"},
                        root + "/lookalike"));
    ASSERT_TRUE(g.waitOutput("Initializing console...\nDONE")) << g.output() << g.errors();
    EXPECT_EQ(std::string::npos, g.output().find("could not load")) << g.output();
    g.stop();
    // Its settings go to the private folder, never beside the look-alike data.
    EXPECT_FALSE(exists(home + "/config.cfg"));
    EXPECT_TRUE(exists(home + "/.config/tarnwick/config.cfg")) << g.output();
}

TEST_F(Installed, GameFromTheRootFolderUsesThePlayersFoldersAndDrawsItsMenu) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
    if (!haveTool("xdotool")) GTEST_SKIP() << "no xdotool";
    std::string home = folder("home"), xdg = folder("xdg");
    std::string config = xdg + "/config", data = xdg + "/data";
    // Taken before the start, since / is the game's working directory here and cannot be expected
    // to be empty.
    std::vector<std::string> rootBefore = listDir("/");
    Program g;
    ASSERT_TRUE(g.start({bin}, "/",
                        {"HOME=" + home, "XDG_CONFIG_HOME=" + config, "XDG_DATA_HOME=" + data,
                         "XDG_CACHE_HOME=" + xdg + "/cache", "SDL_AUDIODRIVER=dummy"},
                        root + "/game"));
    ASSERT_TRUE(g.waitOutput("Initializing console...\nDONE")) << g.output() << g.errors();
    EXPECT_EQ(std::string::npos, g.output().find("could not load")) << g.output();
    EXPECT_EQ(std::string::npos, g.output().find('^')) << "colour codes in a file";

    // Two F12: two pictures in the player's screenshots folder.
    std::string shots = data + "/tarnwick/screenshots";
    for (int n = 1; n <= 2; n++) {
        std::vector<std::string> have;
        // Up to 100 polls of 100 ms, about 10 seconds for each picture, ending as soon as the
        // folder holds n names.
        for (int i = 0; i < 100 && (int)have.size() < n; i++) {
            // A key press can be lost while the window is not ready for input, so it is sent again
            // every 20 polls: at i = 0, 20, 40, 60 and 80, about 2 seconds apart.
            if (i % 20 == 0) shell("xdotool key F12 >/dev/null 2>&1");
            usleep(100000);
            have = listDir(shots);
        }
        ASSERT_EQ((size_t)n, have.size()) << g.output();
    }
    std::vector<std::string> names = listDir(shots);
    for (const std::string &n : names) {
        // rfind with position 0 can only match at the start, so this is a prefix test.
        EXPECT_EQ(0u, n.rfind("screenshot-", 0)) << n;
        EXPECT_NE(std::string::npos, g.output().find(shots + "/" + n)) << "the console names " << n;
    }
    EXPECT_EQ(0700, modeOf(shots));

    // The menu is drawn with its pictures: a picture of many colours, not the
    // white of missing textures.
    usleep(300000);
    // The listing is unsorted, so this may be either of the two pictures; both were taken on the
    // main menu.
    Shot shot(shots + "/" + names[0]);
    ASSERT_TRUE(shot.ok);
    ASSERT_GT(shot.pic.width * shot.pic.height, 0);
    std::set<unsigned> colours;
    size_t white = 0, total = (size_t)shot.pic.width * shot.pic.height;
    for (size_t i = 0; i < total; i++) {
        const unsigned char *p = shot.pic.pixels + i * 3;
        // Packs the three bytes of a pixel into one number so that the set counts distinct
        // colours: 255, 128, 0 becomes 0xFF8000. The byte order does not matter for the count.
        colours.insert(p[0] << 16 | p[1] << 8 | p[2]);
        if (p[0] > 240 && p[1] > 240 && p[2] > 240) white++;
    }
    EXPECT_GT(colours.size(), 500u);
    // Fewer than a quarter of the pixels may be near white; for 800 x 600 that is fewer than
    // 120000 of 480000.
    EXPECT_LT(white * 4, total) << "mostly white: pictures missing";

    // Escape on the main menu ends the game; the settings are saved privately.
    shell("xdotool key Escape >/dev/null 2>&1");
    // Waiting for the game to end by itself comes before the settings file is read, because it is
    // saved on the way out. A game that ignores the key gives -1.
    EXPECT_EQ(0, g.wait(30000)) << g.output();
    std::string cfg = config + "/tarnwick/config.cfg";
    ASSERT_TRUE(exists(cfg)) << g.output();
    EXPECT_EQ(0600, modeOf(cfg));
    EXPECT_EQ(0700, modeOf(config + "/tarnwick"));
    EXPECT_NE(std::string::npos, readAll(cfg).find("sv_map varlop1"));
    // Both lists are in readdir order, so this expects / to be unchanged between the two calls. A
    // name added or removed by another program would fail it too.
    EXPECT_EQ(rootBefore, listDir("/")) << "the game wrote into its working directory";
}

}  // namespace
