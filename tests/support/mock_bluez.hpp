/*
 * Starts a private dbus-daemon, then a python3-dbusmock process that claims org.bluez on it, and
 * keeps its own connection to that bus for steering the mock. The constructor returns once the
 * name is owned, so the public methods can be called right away. They build a GVariant and pass it
 * to call, which waits for the reply and throws on failure; property changes go through update
 * first. The destructor ends both processes.
 */
#pragma once

// A private message bus with python3-dbusmock's BlueZ on it, for the code under test to list
// as it lists the system's: `address()` is that bus. Each instance has its own bus and mock.

#include <fcntl.h>
#include <gio/gio.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace zelk::testing {

class MockBluez {
 public:
  MockBluez() {
    int out[2];
    if (::pipe(out) != 0) throw std::runtime_error("pipe failed");
    // The daemon writes its address to the descriptor with this number, which the child inherits:
    // if out[1] is 6, the option reads --print-address=6.
    const std::string print = "--print-address=" + std::to_string(out[1]);
    bus_pid_ = spawn({"dbus-daemon", "--session", "--nofork", print}, {}, out[0], false);
    ::close(out[1]);
    // The parent's copy of the write end is closed by now, so a daemon that exits without printing
    // gives end of file here instead of a read that blocks for good.
    address_ = read_line(out[0]);
    ::close(out[0]);
    if (address_.empty()) throw std::runtime_error("dbus-daemon gave no address");
    // The template serves the system bus; here that bus is the private one.
    mock_pid_ = spawn({"/usr/bin/python3", "-m", "dbusmock", "--template", "bluez5"},
                      {"DBUS_SYSTEM_BUS_ADDRESS=" + address_}, -1, true);
    // A message bus expects a Hello call before anything else; the second flag makes GLib send it.
    connection_ = g_dbus_connection_new_for_address_sync(
        address_.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    if (!connection_) throw std::runtime_error("cannot reach the private bus");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Python needs time to start and claim the name, so this polls every 50 ms for up to 30
    // seconds.
    while (!has_bluez()) {
      if (std::chrono::steady_clock::now() > deadline) {
        throw std::runtime_error("the mock BlueZ never came up (is python3-dbusmock installed?)");
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  MockBluez(const MockBluez&) = delete;
  MockBluez& operator=(const MockBluez&) = delete;
  ~MockBluez() {
    // Taken down in reverse order of start: the connection, the mock, then the bus both depend on.
    if (connection_) g_object_unref(connection_);
    stop(mock_pid_);
    stop(bus_pid_);
  }

  const std::string& address() const { return address_; }

  void add_controller(const std::string& name) {
    call("/", "org.bluez.Mock", "AddAdapter", g_variant_new("(ss)", name.c_str(), "zelk-test"));
  }
  void add_device(const std::string& controller, const std::string& address,
                  const std::string& name) {
    call("/", "org.bluez.Mock", "AddDevice",
         g_variant_new("(sss)", controller.c_str(), address.c_str(), name.c_str()));
  }
  void pair(const std::string& controller, const std::string& address) {
    call("/", "org.bluez.Mock", "PairDevice",
         g_variant_new("(ssi)", controller.c_str(), address.c_str(), 0));
  }
  // Sets the device's offered services, as BlueZ does after reading them.
  void offer(const std::string& controller, const std::string& address,
             const std::vector<const char*>& uuids) {
    GVariantBuilder list;
    // Naming the type up front lets an empty uuids still end as a valid empty array.
    g_variant_builder_init(&list, G_VARIANT_TYPE("as"));
    for (const char* uuid : uuids) g_variant_builder_add(&list, "s", uuid);
    update(device_path(controller, address), "org.bluez.Device1", "UUIDs",
           g_variant_builder_end(&list));
  }
  void power(const std::string& controller, bool on) {
    update("/org/bluez/" + controller, "org.bluez.Adapter1", "Powered", g_variant_new_boolean(on));
  }

 private:
  // D-Bus object paths allow no colons, so an address part such as 01:02 becomes dev_01_02. The
  // address is taken by value because it is changed in place.
  static std::string device_path(const std::string& controller, std::string address) {
    for (char& c : address) {
      if (c == ':') c = '_';
    }
    return "/org/bluez/" + controller + "/dev_" + address;
  }

  // Takes over a floating value: adding it to the dictionary consumes the reference, so callers
  // must not free it.
  void update(const std::string& path, const char* interface, const char* name, GVariant* value) {
    GVariantBuilder properties;
    g_variant_builder_init(&properties, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&properties, "{sv}", name, value);
    call(path, "org.freedesktop.DBus.Mock", "UpdateProperties",
         g_variant_new("(sa{sv})", interface, &properties));
  }

  // Consumes the floating arguments as well. No reply type is asked for, so a reply of any shape
  // counts as success; an error or 10 seconds of silence throws.
  void call(const std::string& path, const char* interface, const char* method,
            GVariant* arguments) {
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(connection_, "org.bluez", path.c_str(), interface,
                                                  method, arguments, nullptr,
                                                  G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, &error);
    if (!reply) {
      // The message belongs to the error, so it is copied before the error is freed.
      const std::string text = error->message;
      g_error_free(error);
      throw std::runtime_error(std::string(method) + " failed: " + text);
    }
    g_variant_unref(reply);
  }

  // Asks the bus itself, not org.bluez, so the question can be answered before the mock is up. A
  // failed call counts as "not yet".
  bool has_bluez() {
    GVariant* reply = g_dbus_connection_call_sync(
        connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "NameHasOwner", g_variant_new("(s)", "org.bluez"), G_VARIANT_TYPE("(b)"),
        G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    if (!reply) return false;
    gboolean owned = FALSE;
    g_variant_get(reply, "(b)", &owned);
    g_variant_unref(reply);
    return owned;
  }

  static pid_t spawn(const std::vector<std::string>& args, const std::vector<std::string>& extra,
                     int close_in_child, bool quiet) {
    // The extra entries come before the inherited ones, because getenv returns the first match
    // when a name occurs twice.
    std::vector<std::string> env_text(extra);
    for (char** e = environ; *e != nullptr; ++e) env_text.emplace_back(*e);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    // Pointers are taken only after env_text is complete, since further growth could move its
    // strings.
    for (std::string& e : env_text) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (close_in_child >= 0) posix_spawn_file_actions_addclose(&actions, close_in_child);
    // The mock logs every call; the suite's output is the tests' own.
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    if (quiet) posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    // The result is an error number, not -1 with errno. A bare name such as dbus-daemon is looked
    // up on PATH.
    const int failed = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) throw std::runtime_error("cannot start " + args[0]);
    return pid;
  }

  // Reads until a newline, end of file or a read error, so an empty result can mean that nothing
  // was printed.
  static std::string read_line(int fd) {
    std::string line;
    char c = 0;
    while (::read(fd, &c, 1) == 1 && c != '\n') line.push_back(c);
    return line;
  }

  static void stop(pid_t pid) {
    // Guards the default of -1: kill would take 0 as the whole process group and -1 as every
    // process it may signal. Waiting after the signal reaps the child, so no zombie stays behind.
    if (pid <= 0) return;
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
  }

  pid_t bus_pid_ = -1;
  pid_t mock_pid_ = -1;
  std::string address_;
  GDBusConnection* connection_ = nullptr;
};

}  // namespace zelk::testing
