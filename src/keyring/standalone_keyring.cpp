#include "keyring/standalone_keyring.h"

#include <QCoreApplication>
#include <clocale>
#include <string>

namespace bv {

struct StandaloneKeyring::Application {
  // QCoreApplication keeps references to both for its whole life.
  int argc = 1;
  char name[11] = "bvsave-cli";
  char* argv[2] = {name, nullptr};
  std::unique_ptr<QCoreApplication> application;

  Application() {
    // Qt sets the C locale from the environment; the program's own number and text
    // handling was written for the locale it had, so that one comes back.
    const char* current = std::setlocale(LC_ALL, nullptr);
    const std::string saved = current != nullptr ? current : "C";
    application = std::make_unique<QCoreApplication>(argc, argv);
    std::setlocale(LC_ALL, saved.c_str());
  }
};

StandaloneKeyring::StandaloneKeyring(std::chrono::milliseconds timeout) : keyring_(timeout) {
  if (QCoreApplication::instance() == nullptr) application_ = std::make_unique<Application>();
}

StandaloneKeyring::~StandaloneKeyring() = default;

}  // namespace bv
