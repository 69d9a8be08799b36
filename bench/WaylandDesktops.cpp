// The program natively on Wayland against the same program as an X client
// of XWayland, on the compositors people run: weston, sway, KWin and
// gnome-shell, each private at 1920 x 1080 with its Xwayland (weston on an
// Xvfb, the others headless; weston and sway drawing with pixman, KWin and
// mutter with llvmpipe). The two ways take turns, which goes first
// alternating round by round. Each round and compositor gives:
//
// - one core's share used by the program, the compositor and Xwayland
//   together at --fps 60, in a window and full screen;
// - the program's VmRSS in the window, by file from /proc/PID/smaps, and
//   the GL stack's part and mappings;
// - the time from starting the program to its first picture reaching the
//   display server: the first wl_surface.commit of the window with a buffer
//   attached, or the first PutImage / MIT-SHM ShmPutImage into a window of
//   the program's. Both are seen the same way, by a relay of ours between
//   the program and the server that reads the requests as they pass.
//
// Then the screensaver waiting for idle (--saver --idle 3600) on sway and
// on KWin: the CPU ticks and the wake-ups it takes over a minute.
//
//   wayland_desktops ROUNDS PROGRAM

#include <X11/Xlib.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <algorithm>
#include <cstddef>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "Desktop.h"
#include "GnomeShellServer.h"
#include "KwinServer.h"
#include "Median.h"
#include "SwayServer.h"
#include "WestonServer.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr auto Settle = 1500ms; // from the start to the CPU's span
constexpr auto Span = 3s;
constexpr auto IdleSpan = 60s;

enum Way { Native, OnXwayland, Ways };
const char* const WayNames[Ways] = {"Wayland", "XWayland"};

struct Figures {
    std::vector<double> window[Ways], full_screen[Ways], rss_kb[Ways], gl_kb[Ways], gl_maps[Ways], first_ms[Ways];
    // Each round's resident kilobytes by what is mapped.
    std::vector<std::map<std::string, double>> resident[Ways];
};

// --- The relay, and what it reads of each protocol -------------------------

std::uint32_t Word(const std::string& bytes, std::size_t at)
{
    std::uint32_t word = 0;
    std::memcpy(&word, bytes.data() + at, 4);
    return word;
}

// The client's side of a Wayland connection: which objects are the
// window's surface, so that its first commit with a buffer is known.
class WaylandRequests {
public:
    // Whether the message completes a picture.
    bool Read(const std::string& message)
    {
        const std::uint32_t object = Word(message, 0), opcode = Word(message, 4) & 0xFFFF;
        auto arg = [&](std::size_t i) { return 8 + 4 * (i + 1) <= message.size() ? Word(message, 8 + 4 * i) : 0; };
        if (object == 1 && opcode == 1) {
            registries_.insert(arg(0));
        } else if (registries_.count(object) && opcode == 0) { // bind: name, interface, version, id
            const std::uint32_t length = arg(1);
            const std::size_t after = 16 + ((length + 3) & ~3u);
            if (length == 0 || after + 8 > message.size()) return false;
            const std::string name(message.data() + 16, length - 1);
            const std::uint32_t id = Word(message, after + 4);
            if (name == "wl_compositor") compositors_.insert(id);
            if (name == "xdg_wm_base") shells_.insert(id);
        } else if (compositors_.count(object) && opcode == 0) {
            attached_[arg(0)] = false;
        } else if (shells_.count(object) && opcode == 2) { // get_xdg_surface: id, surface
            windows_.insert(arg(1));
        } else if (windows_.count(object) && opcode == 1) {
            attached_[object] = arg(0) != 0;
        } else if (windows_.count(object) && opcode == 6) {
            return std::exchange(attached_[object], false);
        }
        return false;
    }
    // The length of the message the bytes start with, 0 until its header.
    static std::size_t Length(const std::string& bytes) { return bytes.size() < 8 ? 0 : Word(bytes, 4) >> 16; }

private:
    std::set<std::uint32_t> registries_, compositors_, shells_, windows_;
    std::map<std::uint32_t, bool> attached_;
};

// The client's side of an X connection (little-endian, as here): the
// windows it makes, and the first image put into one, perhaps through
// another of its connections (its own images are not SDL's).
class XRequests {
public:
    explicit XRequests(int shm_opcode) : shm_opcode_(shm_opcode) {}
    bool Read(std::string request)
    {
        if (!set_up_) { // the connection's setup, no request
            set_up_ = true;
            return false;
        }
        request.resize(std::max<std::size_t>(request.size(), 12));
        const bool big = (Word(request, 0) >> 16) == 0; // BIG-REQUESTS: the length follows
        const std::uint32_t drawable = Word(request, big ? 8 : 4);
        const int major = static_cast<unsigned char>(request[0]), minor = static_cast<unsigned char>(request[1]);
        if (major == 1) windows_->insert(drawable);                           // CreateWindow
        const bool put = major == 72 || (major == shm_opcode_ && minor == 3); // PutImage, ShmPutImage
        return put && windows_->count(drawable);
    }
    // Its length is known from its first 4 bytes, or 8 for a big request.
    std::size_t Length(const std::string& bytes) const
    {
        if (!set_up_) {
            if (bytes.size() < 12) return 0;
            const auto pad = [](unsigned n) { return (n + 3) & ~3u; };
            return 12 + pad(static_cast<unsigned char>(bytes[6]) | static_cast<unsigned char>(bytes[7]) << 8) +
                   pad(static_cast<unsigned char>(bytes[8]) | static_cast<unsigned char>(bytes[9]) << 8);
        }
        if (bytes.size() < 4) return 0;
        const std::uint32_t units = Word(bytes, 0) >> 16;
        if (units) return 4 * static_cast<std::size_t>(units);
        return bytes.size() < 8 ? 0 : 4 * static_cast<std::size_t>(Word(bytes, 4));
    }

private:
    int shm_opcode_;
    bool set_up_ = false;
    std::shared_ptr<std::set<std::uint32_t>> windows_ = std::make_shared<std::set<std::uint32_t>>();
};

// Stands between the program and a display server: listens at `listen`,
// passes each connection on to `server` byte for byte, descriptors too,
// and notes when the first picture passes. Its own cost is a hop on each
// message both ways, alike for both servers.
// An abstract name's length is exactly its own: no trailing zeros.
socklen_t LengthOf(const sockaddr_un& address)
{
    if (address.sun_path[0]) return sizeof address;
    return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + std::strlen(address.sun_path + 1));
}

template <class Requests>
class Relay {
public:
    Relay(const sockaddr_un& listen, const sockaddr_un& server, Requests requests)
        : server_(server), prototype_(std::move(requests))
    {
        listener_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (bind(listener_, reinterpret_cast<const sockaddr*>(&listen), LengthOf(listen)) != 0 ||
            ::listen(listener_, 8) != 0) {
            close(listener_);
            listener_ = -1;
            return;
        }
        // The program may run as another user.
        if (listen.sun_path[0]) chmod(listen.sun_path, 0666);
        thread_ = std::thread([this] { Run(); });
    }
    ~Relay()
    {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        if (listener_ >= 0) close(listener_);
        for (auto& link : links_)
            if (link.client >= 0) close(link.client), close(link.server);
    }
    bool Listening() const { return listener_ >= 0; }
    std::optional<Clock::time_point> FirstPicture() const
    {
        const auto at = first_.load();
        return at == Clock::time_point{} ? std::nullopt : std::optional(at);
    }

private:
    struct Link {
        int client, server;
        Requests requests;
        std::string pending;  // the start of a request not yet read
        std::size_t skip = 0; // what is left of one read already
    };

    void Run()
    {
        while (!stop_) {
            std::vector<pollfd> fds{{listener_, POLLIN, 0}};
            // A closed link's -1 is passed over by poll.
            for (const auto& link : links_)
                fds.push_back({link.client, POLLIN, 0}), fds.push_back({link.server, POLLIN, 0});
            if (poll(fds.data(), fds.size(), 50) <= 0) continue;
            if (fds[0].revents & POLLIN) Accept();
            for (std::size_t i = 0; i + 1 < fds.size(); ++i)
                if (fds[i + 1].revents && links_[i / 2].client >= 0) Pass(links_[i / 2], i % 2 == 0);
        }
    }
    void Accept()
    {
        const int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        const int server = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (client < 0 || connect(server, reinterpret_cast<const sockaddr*>(&server_), LengthOf(server_)) != 0) {
            close(client), close(server);
            return;
        }
        links_.push_back({client, server, prototype_, {}, 0});
    }
    // One read from one side, written whole to the other; read on the way
    // if it is the client's. Either side's end closes both.
    void Pass(Link& link, bool upstream)
    {
        const int from = upstream ? link.client : link.server, to = upstream ? link.server : link.client;
        char data[65536];
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * 28)];
        iovec io{data, sizeof data};
        msghdr message{};
        message.msg_iov = &io;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        const ssize_t got = recvmsg(from, &message, MSG_CMSG_CLOEXEC);
        if (got <= 0) {
            close(link.client), close(link.server);
            link.client = link.server = -1;
            return;
        }
        const auto now = Clock::now();
        io.iov_len = static_cast<std::size_t>(got);
        if (message.msg_controllen == 0) message.msg_control = nullptr;
        for (ssize_t sent = 0; sent < got;) {
            const ssize_t put = sendmsg(to, &message, MSG_NOSIGNAL);
            if (put <= 0) break;
            sent += put;
            io.iov_base = data + sent;
            io.iov_len = static_cast<std::size_t>(got - sent);
            message.msg_control = nullptr;
            message.msg_controllen = 0;
        }
        for (cmsghdr* c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c))
            if (c->cmsg_type == SCM_RIGHTS)
                for (std::size_t k = 0; k < (c->cmsg_len - CMSG_LEN(0)) / sizeof(int); ++k)
                    close(reinterpret_cast<int*>(CMSG_DATA(c))[k]);
        if (upstream) Read(link, std::string_view(data, static_cast<std::size_t>(got)), now);
    }
    void Read(Link& link, std::string_view bytes, Clock::time_point now)
    {
        const std::size_t skipped = std::min(link.skip, bytes.size());
        link.skip -= skipped;
        link.pending.append(bytes.substr(skipped));
        for (std::size_t length; (length = link.requests.Length(link.pending)) != 0;) {
            if (link.requests.Read(link.pending.substr(0, std::min(length, link.pending.size()))) &&
                first_.load() == Clock::time_point{})
                first_ = now;
            if (length > link.pending.size()) {
                link.skip = length - link.pending.size();
                link.pending.clear();
            } else {
                link.pending.erase(0, length);
            }
        }
    }

    sockaddr_un server_;
    Requests prototype_;
    int listener_ = -1;
    std::vector<Link> links_;
    std::atomic<bool> stop_{false};
    std::atomic<Clock::time_point> first_{};
    std::thread thread_;
};

sockaddr_un Path(const std::string& path, bool abstract = false)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path + (abstract ? 1 : 0), path.c_str(), sizeof address.sun_path - 2);
    return address;
}

// --- The compositors and their Xwayland ------------------------------------

// The Xwayland a compositor started: its display, MIT-SHM's opcode there,
// and the bench's connection, held for the round: an Xwayland started on
// demand may end with its last client.
struct XServer {
    std::string display;
    int shm_opcode = 0;
    std::unique_ptr<XConnection> held;
};

std::vector<std::string> CommandLine(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline");
    std::vector<std::string> args;
    for (std::string arg; std::getline(in, arg, '\0');) args.push_back(arg);
    return args;
}

// An Xwayland of sway's, run as nobody under root, lets in only nobody:
// as that user, it is told to let anyone in.
void LetInAs(const private_compositor::RunAs& as, const std::string& display)
{
    if (!as.other) return;
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        if (setresgid(as.gid, as.gid, as.gid) != 0 || setresuid(as.uid, as.uid, as.uid) != 0) _exit(1);
        Display* connection = XOpenDisplay(display.c_str());
        if (!connection) _exit(1);
        XDisableAccessControl(connection);
        XCloseDisplay(connection); // flushes it
        _exit(0);
    }
    if (child > 0) waitpid(child, nullptr, 0);
}

// `display` if known (then connecting may start it); else the one on the
// command line of the Xwayland in the compositor's group. With its -auth
// file, if it has one.
std::optional<XServer> XwaylandIn(pid_t group, std::string display)
{
    XServer x;
    std::string authority;
    private_compositor::Await(20s, [&] {
        std::error_code ignored;
        for (const auto& entry : std::filesystem::directory_iterator("/proc", ignored)) {
            const auto stat = desktop::ReadProcessStat(entry.path() / "stat");
            if (!stat || stat->process_group != group) continue;
            const auto args = CommandLine(std::atoi(entry.path().filename().c_str()));
            if (args.empty() || !args[0].ends_with("Xwayland")) continue;
            for (std::size_t i = 1; i < args.size(); ++i) {
                if (args[i].starts_with(':') && display.empty()) display = args[i];
                if (args[i] == "-auth" && i + 1 < args.size()) authority = args[i + 1];
            }
        }
        if (display.empty()) return false;
        if (!authority.empty()) setenv("XAUTHORITY", authority.c_str(), 1);
        x.held = std::make_unique<XConnection>(display);
        if (!x.held->Get()) LetInAs(private_compositor::Unprivileged(), display);
        unsetenv("XAUTHORITY");
        return x.held->Get() != nullptr;
    });
    if (!x.held || !x.held->Get()) {
        std::fprintf(stderr, "  no connection to Xwayland at '%s' (authority '%s')\n", display.c_str(),
                     authority.c_str());
        return std::nullopt;
    }
    x.display = display;
    // The programs are not given the authority file.
    XDisableAccessControl(x.held->Get());
    int event = 0, error = 0;
    XQueryExtension(x.held->Get(), "MIT-SHM", &x.shm_opcode, &event, &error);
    XSync(x.held->Get(), False);
    return x;
}

// Weston says where its Xwayland listens (and starts it on demand).
std::optional<XServer> XwaylandOf(const WestonServer& weston)
{
    const std::string display = weston.XwaylandDisplay();
    return display.empty() ? std::nullopt : XwaylandIn(weston.Pid(), display);
}
template <class Server>
std::optional<XServer> XwaylandOf(const Server& server)
{
    return XwaylandIn(server.Pid(), "");
}

// --- The program -----------------------------------------------------------

// What the program is given: the compositor's Wayland variables, and under
// XWayland the X display and SDL's driver; nothing of the bench's own
// desktop or session. It runs as the compositor's user, as on a desktop:
// an Xwayland of nobody's would refuse root's MIT-SHM segments.
struct Launch {
    std::string program;
    private_compositor::RunAs as;
    std::vector<std::string> wayland;
    std::string x_display;
};

ChildProcess Start(const Launch& launch, Way way, const std::vector<std::string>& args)
{
    std::vector<std::string> set = launch.wayland;
    if (way == OnXwayland) set.insert(set.end(), {"SDL_VIDEODRIVER=x11", "DISPLAY=" + launch.x_display});
    auto line = private_compositor::As(launch.as, {launch.program});
    line.insert(line.end(), args.begin(), args.end());
    return ChildProcess(line.front(), {line.begin() + 1, line.end()},
                        {"DISPLAY", "SDL_VIDEODRIVER", "XAUTHORITY", "DBUS_SESSION_BUS_ADDRESS", "WAYLAND_SOCKET"},
                        set);
}

std::string Field(pid_t pid, const char* file, const std::string& name)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/" + file);
    for (std::string line; std::getline(in, line);)
        if (line.starts_with(name + ":")) return line.substr(name.size() + 1);
    return {};
}

// The GL stack proper, as SDL loads it for OpenGL or EGL: the dispatch
// libraries, Mesa's drivers and LLVM for llvmpipe.
bool OfGl(const std::string& name)
{
    for (const char* stack : {"libEGL", "libGL", "libglapi", "libLLVM", "libgallium", "libvulkan"})
        if (name.starts_with(stack)) return true;
    return name.ends_with("_dri.so");
}

struct Resident {
    std::map<std::string, double> kb; // by file name; anonymous memory and shared buffers apart
    double gl_kb = 0, gl_maps = 0;
};

Resident ResidentOf(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/smaps");
    Resident resident;
    std::string name;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && std::isxdigit(static_cast<unsigned char>(line[0])) && line.find('-') < 17) {
            std::istringstream fields(line);
            std::string skip;
            for (int i = 0; i < 5; ++i) fields >> skip;
            std::getline(fields >> std::ws, name);
            if (name.empty())
                name = "[anonymous]";
            else if (name.starts_with("/memfd:") || name.starts_with("/SYSV") || name.starts_with("/dev/shm"))
                name = "[shared buffers]";
            else if (name[0] == '/')
                name = std::filesystem::path(name).filename();
            if (const auto version = name.find(".so."); version != std::string::npos) name.resize(version + 3);
            if (OfGl(name)) ++resident.gl_maps;
        } else if (line.starts_with("Rss:")) {
            const double kb = std::atof(line.c_str() + 4);
            resident.kb[name] += kb;
            if (OfGl(name)) resident.gl_kb += kb;
        }
    }
    return resident;
}

// --- One compositor's round ------------------------------------------------

double Share(pid_t program, pid_t compositor)
{
    const double before = desktop::GroupCpuSeconds(program) + desktop::GroupCpuSeconds(compositor);
    const auto start = Clock::now();
    std::this_thread::sleep_for(Span);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return (desktop::GroupCpuSeconds(program) + desktop::GroupCpuSeconds(compositor) - before) / seconds;
}

// Milliseconds from starting the program to its first picture through the
// relay; nullopt if none came within 20 s.
template <class Requests>
std::optional<double> FirstPicture(const Launch& launch, Way way, const sockaddr_un& listen, const sockaddr_un& server,
                                   Requests requests)
{
    const Relay<Requests> relay(listen, server, std::move(requests));
    if (!relay.Listening()) return std::nullopt;
    const auto start = Clock::now();
    ChildProcess started = Start(launch, way, {"--fps", "60"});
    private_compositor::Await(20s, [&] { return relay.FirstPicture().has_value(); });
    started.Signal(SIGKILL);
    started.WaitFor(5s);
    const auto at = relay.FirstPicture();
    if (!at) return std::nullopt;
    return std::chrono::duration<double, std::milli>(*at - start).count();
}

template <class Server>
bool Round(const char* name, const Server& server, const std::string& program, const private_compositor::RunAs& as,
           int round, Figures& figures)
{
    std::fprintf(stderr, "wayland_desktops: round %d on %s\n", round + 1, name);
    if (!server.Up()) {
        std::fprintf(stderr, "  the compositor did not start\n");
        return false;
    }
    const auto x = XwaylandOf(server);
    if (!x) return false;
    const Launch launch{program, as, server.Environment(), x->display};
    std::string runtime, socket;
    for (const auto& entry : launch.wayland) {
        if (entry.starts_with("XDG_RUNTIME_DIR=")) runtime = entry.substr(16);
        if (entry.starts_with("WAYLAND_DISPLAY=")) socket = entry.substr(16);
    }
    const std::vector<Way> order = round % 2 ? std::vector{OnXwayland, Native} : std::vector{Native, OnXwayland};
    bool ok = true;

    // The relay's sockets: a path of the bench's for Wayland, named by
    // WAYLAND_DISPLAY; for X, a free display number's abstract socket,
    // which Xlib tries first.
    const std::string relay_path =
        std::filesystem::temp_directory_path() / ("tarnwave-relay-" + std::to_string(getpid()));
    int relay_number = 400 + getpid() % 500;
    while (std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(relay_number))) ++relay_number;
    const std::string x_number = x->display.substr(1, x->display.find('.') - 1);
    // A compositor's first window of each kind pays for what it loads
    // once (KWin its decorations, say): one of each first, not counted.
    for (const Way way : order) {
        ChildProcess warming = Start(launch, way, {"--fps", "60"});
        std::this_thread::sleep_for(1s);
    }
    for (const Way way : order) {
        std::optional<double> ms;
        if (way == Native) {
            std::filesystem::remove(relay_path);
            Launch through = launch;
            std::erase_if(through.wayland, [](const std::string& e) { return e.starts_with("WAYLAND_DISPLAY="); });
            through.wayland.push_back("WAYLAND_DISPLAY=" + relay_path);
            ms = FirstPicture(through, way, Path(relay_path), Path((std::filesystem::path(runtime) / socket).string()),
                              WaylandRequests{});
            std::filesystem::remove(relay_path);
        } else {
            Launch through = launch;
            through.x_display = ":" + std::to_string(relay_number);
            ms = FirstPicture(through, way, Path("/tmp/.X11-unix/X" + std::to_string(relay_number), true),
                              Path("/tmp/.X11-unix/X" + x_number), XRequests{x->shm_opcode});
        }
        if (ms)
            figures.first_ms[way].push_back(*ms);
        else
            std::fprintf(stderr, "  %s: no first picture seen\n", WayNames[way]);
        ok = ok && ms;
    }
    for (const bool full_screen : {false, true})
        for (const Way way : order) {
            std::vector<std::string> args{"--fps", "60"};
            if (full_screen) args.push_back("--fullscreen");
            ChildProcess paced = Start(launch, way, args);
            std::this_thread::sleep_for(Settle);
            const double share = Share(paced.Pid(), server.Pid());
            if (!paced.Running()) {
                std::fprintf(stderr, "  %s %s: the program ended: %s\n", WayNames[way],
                             full_screen ? "full screen" : "window", paced.Err().c_str());
                ok = false;
                continue;
            }
            (full_screen ? figures.full_screen : figures.window)[way].push_back(share);
            if (!full_screen) {
                figures.rss_kb[way].push_back(std::atof(Field(paced.Pid(), "status", "VmRSS").c_str()));
                const Resident resident = ResidentOf(paced.Pid());
                figures.gl_kb[way].push_back(resident.gl_kb);
                figures.gl_maps[way].push_back(resident.gl_maps);
                figures.resident[way].push_back(resident.kb);
            }
            paced.Signal(SIGTERM);
            paced.WaitFor(5s);
        }
    return ok;
}

// --- The screensaver waiting -----------------------------------------------

struct Waiting {
    long ticks = 0, voluntary = 0, involuntary = 0;
};

Waiting Counted(pid_t pid)
{
    Waiting counted;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    std::istringstream fields(line.substr(line.rfind(')') + 2));
    std::string skip;
    for (int i = 0; i < 11; ++i) fields >> skip;
    long user = 0, system = 0;
    fields >> user >> system;
    counted.ticks = user + system;
    // Each thread's switches: the process's own line is its first thread's.
    std::error_code ignored;
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ignored)) {
        const std::string id = task.path().filename();
        counted.voluntary +=
            std::atol(Field(pid, ("task/" + id + "/status").c_str(), "voluntary_ctxt_switches").c_str());
        counted.involuntary +=
            std::atol(Field(pid, ("task/" + id + "/status").c_str(), "nonvoluntary_ctxt_switches").c_str());
    }
    return counted;
}

template <class Server>
void SaverWaiting(const char* name, const Server& server, const Launch& launch)
{
    if (!server.Up()) {
        std::printf("  %-12s did not start\n", name);
        return;
    }
    Launch waiting = launch;
    waiting.wayland = server.Environment();
    ChildProcess saver = Start(waiting, Native, {"--saver", "--idle", "3600"});
    std::this_thread::sleep_for(3s);
    const Waiting before = Counted(saver.Pid());
    const auto start = Clock::now();
    std::this_thread::sleep_for(IdleSpan);
    const Waiting after = Counted(saver.Pid());
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const long threads = std::atol(Field(saver.Pid(), "status", "Threads").c_str());
    if (!saver.Running()) {
        std::printf("  %-12s the saver ended: %s\n", name, saver.Err().c_str());
        return;
    }
    std::printf(
        "  %-12s %5.0f s: %ld ticks (%.2f%% of a core), %ld voluntary and %ld involuntary switches, %ld "
        "threads, %.0f kB resident\n",
        name, seconds, after.ticks - before.ticks,
        100.0 * static_cast<double>(after.ticks - before.ticks) / static_cast<double>(sysconf(_SC_CLK_TCK)) / seconds,
        after.voluntary - before.voluntary, after.involuntary - before.involuntary, threads,
        std::atof(Field(saver.Pid(), "status", "VmRSS").c_str()));
    saver.Signal(SIGTERM);
    saver.WaitFor(5s);
}

double Ratio(const std::vector<double>& native, const std::vector<double>& xwayland)
{
    const double under = Median(xwayland);
    return under > 0 ? Median(native) / under : 0;
}

void Report(const char* compositor, const Figures& f)
{
    std::printf("%s\n", compositor);
    std::printf("  %-10s %14s %14s %12s %18s %12s\n", "", "window 60 fps", "full screen", "VmRSS", "of it GL (maps)",
                "first frame");
    for (const Way way : {Native, OnXwayland})
        std::printf("  %-10s %13.1f%% %13.1f%% %9.0f kB %9.0f kB (%3.0f) %9.0f ms\n", WayNames[way],
                    100 * Median(f.window[way]), 100 * Median(f.full_screen[way]), Median(f.rss_kb[way]),
                    Median(f.gl_kb[way]), Median(f.gl_maps[way]), Median(f.first_ms[way]));
    // Where the resident memory differs most.
    std::map<std::string, double> kb[Ways];
    for (const Way way : {Native, OnXwayland}) {
        std::set<std::string> names;
        for (const auto& one : f.resident[way])
            for (const auto& [name, _] : one) names.insert(name);
        for (const auto& name : names) {
            std::vector<double> rounds;
            for (const auto& one : f.resident[way]) rounds.push_back(one.count(name) ? one.at(name) : 0);
            kb[way][name] = Median(rounds);
        }
    }
    std::vector<std::pair<double, std::string>> apart;
    for (const Way way : {Native, OnXwayland})
        for (const auto& [name, _] : kb[way]) {
            const double difference = kb[Native][name] - kb[OnXwayland][name];
            if (way == Native || !kb[Native].count(name)) apart.push_back({-std::abs(difference), name});
        }
    std::sort(apart.begin(), apart.end());
    std::printf("  resident, where the two differ most (kB, Wayland / XWayland):");
    for (std::size_t i = 0; i < std::min<std::size_t>(apart.size(), 10); ++i)
        std::printf("%s %s %.0f / %.0f", i % 4 ? "," : "\n   ", apart[i].second.c_str(), kb[Native][apart[i].second],
                    kb[OnXwayland][apart[i].second]);
    std::printf("\n");
    std::printf("  %-10s %13.2fx %13.2fx %11.2fx %18s %11.2fx\n", "ratio",
                Ratio(f.window[Native], f.window[OnXwayland]), Ratio(f.full_screen[Native], f.full_screen[OnXwayland]),
                Ratio(f.rss_kb[Native], f.rss_kb[OnXwayland]), "", Ratio(f.first_ms[Native], f.first_ms[OnXwayland]));
}

void Load(const char* when)
{
    std::ifstream in("/proc/loadavg");
    std::string load;
    std::getline(in, load);
    std::printf("load average %s: %s\n", when, load.c_str());
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: wayland_desktops ROUNDS PROGRAM\n");
        return 2;
    }
    const int rounds = std::max(1, std::atoi(argv[1]));
    const std::string program = argv[2];
    enum { Weston, Sway, Kwin, Gnome, Compositors };
    const char* const names[Compositors] = {"weston 10", "sway 1.7", "KWin 5.27", "gnome-shell 43"};
    Figures figures[Compositors];
    Load("at the start");
    std::fflush(stdout);
    for (int round = 0; round < rounds; ++round) {
        bool ok[Compositors];
        {
            // Weston's headless backend has no seat, which a window needs:
            // its x11 backend on an Xvfb of the same size instead.
            const XvfbServer screen(24, "1920x1080");
            const WestonServer weston(screen.Display(), {"--width=1920", "--height=1080", "--xwayland"});
            ok[Weston] = Round(names[Weston], weston, program, {}, round, figures[Weston]);
        }
        {
            const SwayServer sway({{1920, 1080, 1}}, true);
            ok[Sway] = Round(names[Sway], sway, program, private_compositor::Unprivileged(), round, figures[Sway]);
        }
        {
            const KwinServer kwin(1920, 1080, 1, 1, true);
            ok[Kwin] = Round(names[Kwin], kwin, program, {}, round, figures[Kwin]);
        }
        {
            const GnomeShellServer gnome({"1920x1080"}, 1, true);
            ok[Gnome] = Round(names[Gnome], gnome, program, private_compositor::Unprivileged(), round, figures[Gnome]);
        }
        for (int c = 0; c < Compositors; ++c)
            if (!ok[c]) std::fprintf(stderr, "wayland_desktops: round %d on %s fell short\n", round + 1, names[c]);
        std::fprintf(stderr, "wayland_desktops: round %d of %d done\n", round + 1, rounds);
    }
    std::printf(
        "medians of %d rounds, the two ways alternating; CPU: one core's share over %lld s of the program, "
        "the compositor and Xwayland\n",
        rounds, static_cast<long long>(Span.count()));
    for (int c = 0; c < Compositors; ++c) Report(names[c], figures[c]);
    std::printf("the screensaver waiting for idle (--saver --idle 3600), after 3 s:\n");
    std::fflush(stdout);
    {
        const SwayServer sway({{1920, 1080, 1}});
        SaverWaiting("sway 1.7", sway, {program, private_compositor::Unprivileged(), {}, {}});
    }
    {
        const KwinServer kwin(1920, 1080);
        SaverWaiting("KWin 5.27", kwin, {program, {}, {}, {}});
    }
    Load("at the end");
    return 0;
}
