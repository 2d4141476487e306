// bvsave-cli: the command-line face of bvsave.

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <atomic>
#include <iostream>
#include <memory>
#include <sstream>
#include <stop_token>
#include <thread>

#include "cli/account_commands.h"
#include "cli/commands.h"
#include "config/settings.h"
#include "net/network_defaults.h"
#include "request/job_request.h"
#include "util/process_setup.h"
#ifdef BVSAVE_KEYRING
#include "keyring/standalone_keyring.h"
#endif

namespace {

// Turns Ctrl-C (SIGINT), SIGTERM and a hang-up (SIGHUP: the terminal closed) into a
// stop request: the transfer in flight is aborted, ffmpeg is ended, and the job's
// files are handled as when the window closes. A second one ends the program at
// once with status 130, for a user who will not wait for the clean stop; its
// children die with it (see RunConsoleCommand) and the next run resumes from the
// ranges recorded in place. The signals are blocked in every thread and taken by
// one thread of its own; children get them unblocked (the runner resets their
// mask).
class InterruptWatcher {
 public:
  // The order here matters: the set is filled and blocked before the thread starts, because the
  // lambda reads signals_ and a new thread inherits its creator's mask.
  InterruptWatcher() {
    sigemptyset(&signals_);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&signals_, signal);
    // sigwait needs its signals blocked, or their default action could end the process first.
    // Threads started after this line inherit the block, so a signal sent to the process stays
    // pending until the watcher takes it.
    pthread_sigmask(SIG_BLOCK, &signals_, nullptr);
    thread_ = std::thread([this] {
      for (;;) {
        int signal = 0;
        // sigwait returns an error number, not -1 with errno, so any nonzero result ends the
        // watcher. done_ is looked at only after a wake-up, which is why the destructor has to
        // send a signal as well as set the flag.
        if (sigwait(&signals_, &signal) != 0 || done_) return;
        if (!stop_.stop_requested()) {
          // request_stop runs the registered stop callbacks on this thread before it returns, so a
          // slow callback delays the moment a second signal can be taken.
          stop_.request_stop();
          continue;
        }
        // A stop was already requested, so this is the second signal. write and _exit bypass the
        // C++ streams, static destructors and exit handlers, none of which can then hold up the
        // exit.
        constexpr char kMessage[] = "interrupted\n";
        // sizeof counts the terminating zero, so 13 - 1 sends the 12 bytes of the message. The
        // result is kept only to quiet the unused-result warning; nothing could be done about a
        // failed write here.
        [[maybe_unused]] const ssize_t written =
            ::write(STDERR_FILENO, kMessage, sizeof kMessage - 1);
        ::_exit(static_cast<int>(bv::cli::ExitStatus::Interrupted));
      }
    });
  }
  // done_ has to be set before the signal is sent, or the watcher would take the wake-up for a
  // user's interrupt and request a stop.
  ~InterruptWatcher() {
    done_ = true;
    // The signal goes to the watcher thread alone. As it is blocked there, it stays pending if the
    // thread is not yet in sigwait, so the wake-up is not lost and the join returns.
    pthread_kill(thread_.native_handle(), SIGTERM);
    thread_.join();
  }
  // The thread's lambda holds `this`, so the object must keep its address; deleting the copies
  // also leaves the class without implicit moves.
  InterruptWatcher(const InterruptWatcher&) = delete;
  InterruptWatcher& operator=(const InterruptWatcher&) = delete;

  // Tokens share the state of stop_, so one handed out before the signal sees the request too.
  std::stop_token Token() const { return stop_.get_token(); }

 private:
  sigset_t signals_;
  std::stop_source stop_;
  // Written by the destroying thread and read by the watcher, hence atomic.
  std::atomic<bool> done_ = false;
  std::thread thread_;
};

// Shown as the footer of the help text. It repeats by hand the exit statuses and the variable
// names, so a change to either needs a change here.
constexpr const char* kExitStatuses =
    "Exit status: 0 done (existing files skipped count as done), 1 some items failed "
    "(login: not logged in or not stored), 2 usage error, 3 the site refused (login, "
    "removed, region or payment, unknown item, risk control after its waits or at once "
    "with --no-wait; whoami: not logged in), 4 local disk error, 130 interrupted.\n"
    "Settings: the environment (BVSAVE_SITE_ORIGIN, BVSAVE_API_ORIGIN, "
    "BVSAVE_SHORT_LINK_ORIGIN, BVSAVE_PASSPORT_ORIGIN, BVSAVE_CONNECTIONS, "
    "BVSAVE_DOWNLOAD_FOLDER, BVSAVE_REQUEST_INTERVAL, BVSAVE_RISK_BACKOFF, "
    "BVSAVE_RETRY_PAUSES, BVSAVE_PROXY, BVSAVE_MIRROR, BVSAVE_MAX_RATE), else "
    "$XDG_CONFIG_HOME/bvsave/bvsave.conf.\n"
    "The login cookie: BVSAVE_SESSDATA when set (even empty), else the system keyring "
    "(service bvsave, key SESSDATA), where login keeps it.";

// The keyring, opened only by the commands that use it: it starts a Qt application
// and talks to the session bus.
std::unique_ptr<bv::SecretStore> OpenKeyring() {
#ifdef BVSAVE_KEYRING
  return std::make_unique<bv::StandaloneKeyring>();
#else
  // A build without BVSAVE_KEYRING still gets an object, never null, so RunCommand can dereference
  // the result in both builds.
  return std::make_unique<bv::cli::AbsentKeyring>();
#endif
}

// What "get" and "list" take for lists: which entries, a video's collection, and
// what a refusal of the site's risk control does.
void AddBatchOptions(CLI::App& command, bv::cli::BatchOptions& batch) {
  // The range is checked during the parse, so `--limit 0` ends as a usage error before any command
  // starts.
  command.add_option("--limit", batch.limit, "At most N entries of each list")
      ->check(CLI::Range(1, 1000000));
  command.add_option("--since", batch.since,
                     "Only entries published on or after this day (YYYY-MM-DD)");
  command.add_option("--until", batch.until,
                     "Only entries published on or before this day (YYYY-MM-DD)");
  command.add_flag("--collection", batch.collection,
                   "A video stands for the whole collection it belongs to");
  command.add_flag("--no-wait", batch.noWait,
                   "When the site's risk control refuses, stop at once (exit status 3) "
                   "instead of waiting and going on");
}

// What get saves beside the video, or instead of it.
void AddExtraOptions(CLI::App& command, bv::ExtraOptions& extras) {
  // The callback holds a reference to `extras`, which must therefore outlive the parse and not
  // move.
  command
      .add_option_function<std::string>(
          "--subtitles",
          [&extras](const std::string& languages) {
            // Set whatever the value is, so an empty one asks for subtitles without naming a
            // language.
            extras.subtitles = true;
            std::stringstream list(languages);
            // Empty pieces are dropped: "zh-Hans,,en" adds "zh-Hans" and "en". Languages are
            // appended, not replaced.
            for (std::string language; std::getline(list, language, ',');)
              if (!language.empty()) extras.subtitleLanguages.push_back(language);
          },
          "Save the subtitles as <name>.<language>.srt; =LANGS (zh-Hans,en) keeps those "
          "languages only")
      ->expected(0, 1)
      ->default_str("")
      ->check(CLI::Validator(
          [](const std::string& value) {
            // A CLI11 validator answers with an empty string for a good value and with the error
            // text otherwise. "zh-Hans,en" passes; "en fr" fails at the space. Only the characters
            // are checked, not whether such a language exists.
            return value.find_first_not_of(
                       "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                       "0123456789-_,") == std::string::npos
                       ? std::string()
                       : std::string("a comma-separated list of language codes");
          },
          "LANGS"));
  command.add_flag("--ai-subtitles", extras.aiSubtitles,
                   "Also save the site's speech-recognised subtitles (after the human ones)");
  command.add_flag("--danmaku", extras.danmaku, "Save the bullet comments as <name>.danmaku.ass");
  command.add_flag("--cover", extras.cover, "Save the cover picture beside the file");
  command.add_flag("--embed-cover", extras.embedCover, "Put the cover into the MP4 as cover art");
  command.add_flag("--metadata", extras.metadata,
                   "Write title, uploader, date, description, address and chapters into the file");
  command.add_flag("--audio-only", extras.audioOnly,
                   "Save the sound alone: the best AAC stream as .m4a, no video fetched");
  command.add_flag("--hi-res", extras.hiResAudio,
                   "With --audio-only: the lossless (.flac) or Dolby stream where offered");
  command.add_flag("--all-qualities", extras.allQualities,
                   "Ask the site for every form (4K, HDR, Dolby Vision, 8K, AV1)");
}

// The options of "get", filled into `get` and `codec` by the parse.
CLI::App* AddGetCommand(CLI::App& app, bv::cli::GetOptions& get, std::string& codec) {
  CLI::App* getCommand = app.add_subcommand("get", "Download each item, one after the other");
  getCommand->add_option("items", get.items, "Ids, addresses or list addresses")->required();
  getCommand->add_option("--quality", get.quality,
                         "A quality number (80) or a text of its description (1080P); "
                         "default: the best offered");
  // Parsed as text and turned into a CodecOrder by RunCommand. A name added to this set needs a
  // branch there too, since an unmatched one falls through to HevcFirst.
  getCommand
      ->add_option("--codec", codec,
                   "Video codec taken first when a quality comes in several: hevc (then avc), "
                   "avc (then hevc) or av1 (then hevc, then avc)")
      ->check(CLI::IsMember({"hevc", "avc", "av1"}));
  AddExtraOptions(*getCommand, get.extras);
  getCommand->add_option(
      "-o,--output", get.outputFolder,
      "Folder for the finished files (default: the DownloadFolder setting, else the "
      "program's moive/)");
  getCommand->add_option("--connections", get.connections, "Ranges in flight per stream")
      ->check(CLI::Range(1, 8));
  // The pointer is kept for the exclusions below. CLI11 applies an exclusion in both directions,
  // so each pair is declared once; together they allow at most one of --part, --all-parts and
  // --all-episodes.
  CLI::Option* part =
      getCommand->add_option("--part", get.expansion.part, "Part N of a video of several parts")
          ->check(CLI::Range(1, 100000));
  CLI::Option* allParts = getCommand->add_flag("--all-parts", get.expansion.allParts,
                                               "Every part of a video of several parts");
  getCommand
      ->add_flag("--all-episodes", get.expansion.allEpisodes,
                 "Every episode of the series the item belongs to (ep or ss)")
      ->excludes(part)
      ->excludes(allParts);
  part->excludes(allParts);
  getCommand->add_flag("--overwrite", get.overwrite, "Replace an existing output file");
  getCommand->add_flag("-q,--quiet", get.quiet, "Print nothing but errors");
  AddBatchOptions(*getCommand, get.batch);
  // Added here and not in AddBatchOptions, because `list` uses that function too and saves nothing
  // that could be skipped.
  getCommand->add_flag("--skip-saved", get.batch.skipSaved,
                       "Skip items the history holds in the same quality with the file still "
                       "there");
  return getCommand;
}

// The commands about the login; none takes options.
struct LoginCommands {
  // The parser owns the commands; these pointers are valid as long as the CLI::App is.
  // Dereferenced in a condition, each tells whether its command was named on the command line.
  CLI::App* login;
  CLI::App* logout;
  CLI::App* whoami;
};

LoginCommands AddLoginCommands(CLI::App& app) {
  CLI::App* login = app.add_subcommand(
      "login",
      "Sign in: scan the QR code shown with the site's phone app and confirm there; the "
      "login goes into the system keyring");
  CLI::App* logout = app.add_subcommand("logout", "Remove the login from the system keyring");
  CLI::App* whoami = app.add_subcommand(
      "whoami", "Print the name of the account logged in, or \"not logged in\" (exit status 3)");
  // The three pointers have the same type, so this order must match the members of LoginCommands:
  // a swap would compile and run the wrong command.
  return {login, logout, whoami};
}

// Everything the command line is parsed into, with the commands it may name. The
// parser keeps pointers to the members, so it stays where main made it.
struct CommandLine {
  // Empty means the option was not given, and main then leaves the loaded setting as it is.
  std::string proxyFlag, mirrorFlag, maxRateFlag;
  bv::cli::InfoOptions info;
  // This and the other command pointers stay null until AddCommands sets them. RunCommand
  // dereferences them without a test, so AddCommands has to run first.
  CLI::App* infoCommand = nullptr;
  bv::cli::GetOptions get;
  // The value used when --codec is absent; it gives HevcFirst in RunCommand.
  std::string codec = "hevc";
  CLI::App* getCommand = nullptr;
  std::string avNumber;
  CLI::App* av2bvCommand = nullptr;
  LoginCommands account{};
  bv::cli::ListOptions list;
  CLI::App* listCommand = nullptr;
  bv::cli::HistoryOptions history;
  CLI::App* historyCommand = nullptr;
};

constexpr char kDescription[] =
    "Looks up videos and series episodes on the Bilibili video site and saves "
    "them as MP4 files.\nItems: a BV id with or without its prefix (BV1xx411c7mD), "
    "an AV number (av170001), an episode or season (ep317772, ss28615), a b23.tv "
    "short link, or the address of a video or episode page (a part as ?p=N or \" p=N\").\n"
    "Lists: a favourites folder (.../favlist?fid=N, mlN), an uploader's space "
    "(space.bilibili.com/MID, uidMID), a collection or series (.../lists/N?type=season|series), "
    "watch later (watchlater, needs the login); list also takes a season (ssN).";

// Network options, over the settings; each checked as the settings check it.
void AddNetworkOptions(CLI::App& app, CommandLine& line) {
  app.add_option("--proxy", line.proxyFlag,
                 "Proxy for every request: http://, https://, socks5:// or socks5h:// host:port")
      ->check([](const std::string& text) {
        return text.empty() || bv::ParseProxySetting(text) ? std::string()
                                                           : std::string("not a proxy address");
      });
  // The parse result is used only to accept or reject the text; main later stores the mirror as it
  // was typed.
  app.add_option("--mirror", line.mirrorFlag,
                 "Content host tried after the addresses the site gives")
      ->check([](const std::string& text) {
        return bv::ParseMirrorSetting(text) ? std::string() : std::string("not a host name");
      });
  app.add_option("--max-rate", line.maxRateFlag,
                 "Bytes per second for a job (k, M suffixes; 0: none)")
      ->check([](const std::string& text) {
        return bv::ParseRateSetting(text) ? std::string() : std::string("not a rate");
      });
}

void AddCommands(CLI::App& app, CommandLine& line) {
  line.infoCommand = app.add_subcommand("info",
                                        "Print title, episode line and the offered "
                                        "qualities with their codecs");
  line.infoCommand->add_option("items", line.info.items, "Ids or addresses")->required();
  line.infoCommand->add_flag("--json", line.info.json, "One JSON object per item, one per line");

  line.getCommand = AddGetCommand(app, line.get, line.codec);

  line.av2bvCommand = app.add_subcommand("av2bv", "Turn an AV number into a BV id");
  line.av2bvCommand->add_option("number", line.avNumber, "The AV number, with or without \"av\"")
      ->required();

  line.account = AddLoginCommands(app);

  line.listCommand = app.add_subcommand(
      "list",
      "Print the entries of each list (favourites, uploads, collection, series, watch "
      "later, season); saves nothing");
  line.listCommand->add_option("lists", line.list.lists, "List addresses")->required();
  line.listCommand->add_flag("--json", line.list.json, "One JSON object per list, one per line");
  // `list` fills its own BatchOptions, apart from the one in line.get, so the same option names in
  // the two commands do not share values.
  AddBatchOptions(*line.listCommand, line.list.batch);

  line.historyCommand = app.add_subcommand("history", "Print the items saved so far, newest first");
  line.historyCommand->add_flag("--json", line.history.json,
                                "One JSON object per item, one per line");
  line.historyCommand->add_option("--limit", line.history.limit, "At most N items")
      ->check(CLI::Range(1, 1000000));
}

bv::cli::ExitStatus RunCommand(CommandLine& line, bv::Settings& settings,
                               const bv::cli::Streams& streams, InterruptWatcher& interrupts) {
  const LoginCommands& account = line.account;
  // A CLI::App converts to true once it has been parsed.
  const bool loginCommands = *account.login || *account.logout || *account.whoami;
  // av2bv and history need no login, so they do not open the keyring; nor do info, get and list
  // when the environment supplies the cookie. The login commands open it in either case.
  const bool readsKeyring = (*line.infoCommand || *line.getCommand || *line.listCommand) &&
                            !settings.sessionCookieFromEnvironment;
  std::unique_ptr<bv::SecretStore> keyring;
  if (loginCommands || readsKeyring) keyring = OpenKeyring();
  // Has to come before the Run calls below, which receive the cookie through `settings`.
  if (readsKeyring) settings.sessionCookie = bv::SessionCookieFor(settings, *keyring);
  if (*account.login) return bv::cli::RunLogin(settings, *keyring, streams, interrupts.Token());
  if (*account.logout) return bv::cli::RunLogout(settings, *keyring, streams);
  if (*account.whoami) return bv::cli::RunWhoami(settings, *keyring, streams, interrupts.Token());
  if (*line.infoCommand) return bv::cli::RunInfo(line.info, settings, streams, interrupts.Token());
  if (*line.getCommand) {
    // For example "avc" gives AvcFirst and "av1" gives Av1First; what remains, the default
    // included, is "hevc", as the parser admits no other name.
    line.get.codec = line.codec == "avc"   ? bv::CodecOrder::AvcFirst
                     : line.codec == "av1" ? bv::CodecOrder::Av1First
                                           : bv::CodecOrder::HevcFirst;
    return bv::cli::RunGet(line.get, settings, streams, interrupts.Token());
  }
  if (*line.av2bvCommand) return bv::cli::RunAv2Bv(line.avNumber, streams);
  if (*line.listCommand) return bv::cli::RunList(line.list, settings, streams, interrupts.Token());
  if (*line.historyCommand) return bv::cli::RunHistory(line.history, streams);
  // Not reached after a successful parse, since main requires exactly one subcommand and each has
  // its branch above.
  return bv::cli::ExitStatus::Done;
}

}  // namespace

int main(int argc, char* argv[]) {
  using bv::cli::ExitStatus;
  // Before anything reads the login cookie (the environment's included).
  bv::PrepareProcess();
  CLI::App app{kDescription};
  app.name("bvsave-cli");
  app.footer(kExitStatuses);
  app.require_subcommand(1, 1);
  // The options hold references into `line`, so it has to be there before they are added and stay
  // in place through the parse.
  CommandLine line;
  AddNetworkOptions(app, line);
  AddCommands(app, line);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    // CLI11 reports a request for help as a ParseError too, with code 0. exit prints the help or
    // the error; its various nonzero codes all become the single Usage status.
    const int printed = app.exit(error);
    return printed == 0 ? 0 : static_cast<int>(ExitStatus::Usage);
  }

  // Made after the parse, so help and usage errors return without starting a thread, and before
  // the settings and commands, so that threads they start inherit the blocked signals.
  InterruptWatcher interrupts;
  bv::Settings settings = bv::LoadSettings();
  // The options come after LoadSettings so that they win over the environment and the file. The
  // dereference relies on the option's check having parsed the same text. `--max-rate 0` is not an
  // empty string, so it still replaces a configured rate.
  if (!line.proxyFlag.empty()) settings.proxy = *bv::ParseProxySetting(line.proxyFlag);
  if (!line.mirrorFlag.empty()) settings.mirror = line.mirrorFlag;
  if (!line.maxRateFlag.empty()) settings.maxRate = *bv::ParseRateSetting(line.maxRateFlag);
  // Must follow the overrides above and precede the command, or its requests would start without
  // the options given.
  bv::SetNetworkDefaults(bv::NetworkDefaultsFor(settings));
  // The terminal test is made on standard error, so redirecting standard output to a file does not
  // change it.
  const bv::cli::Streams streams{std::cout, std::cerr, ::isatty(STDERR_FILENO) == 1};
  return static_cast<int>(RunCommand(line, settings, streams, interrupts));
}
