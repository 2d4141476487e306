#pragma once
// A keyring of the test's own: a private D-Bus session bus with a GNOME keyring
// daemon on it, in a temporary home, so that tests never see the user's secrets.
// Sets DBUS_SESSION_BUS_ADDRESS (and the home folders) of this process; start it
// before anything uses D-Bus.

#include <sys/types.h>

#include <string>

namespace bv::test {

class PrivateKeyring {
 public:
  PrivateKeyring();
  ~PrivateKeyring();
  PrivateKeyring(const PrivateKeyring&) = delete;
  PrivateKeyring& operator=(const PrivateKeyring&) = delete;

  // False when dbus-daemon or gnome-keyring-daemon is missing or did not start, or
  // when the keyring's login collection did not come up in time.
  bool Running() const { return running_; }

 private:
  std::string home_;
  pid_t bus_ = -1;
  pid_t keyring_ = -1;
  bool running_ = false;
};

}  // namespace bv::test
