#pragma once
// Runs code under a German locale (decimal comma), as an operator's machine
// may be set up. When the system has no German locale compiled, one is
// compiled once from the system's locale sources into a temporary folder.

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <locale>
#include <random>
#include <string>

namespace persistencetest {

class GermanLocale {
public:
    GermanLocale() {
        for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE", "de_DE@euro"})
            if (tryUse(name)) return;
        const std::string& folder = compiledFolder();
        if (folder.empty()) return;
        ::setenv("LOCPATH", folder.c_str(), 1);
        if (!tryUse("de_DE.UTF-8")) ::unsetenv("LOCPATH");
    }
    ~GermanLocale() {
        std::locale::global(std::locale::classic());
        std::setlocale(LC_ALL, "C");
    }
    GermanLocale(const GermanLocale&) = delete;
    GermanLocale& operator=(const GermanLocale&) = delete;

    // Whether a German locale is in force (its decimal point is a comma).
    bool active() const { return active_; }

private:
    bool tryUse(const char* name) {
        try {
            std::locale::global(std::locale(name));
        } catch (const std::exception&) {
            return false;
        }
        active_ = std::localeconv()->decimal_point[0] == ',';
        return active_;
    }

    // The compiled locale lives as long as the test program and goes with it.
    struct Compiled {
        std::filesystem::path dir;
        std::string folder;
        ~Compiled() {
            std::error_code ec;
            if (!dir.empty()) std::filesystem::remove_all(dir, ec);
        }
    };
    static const std::string& compiledFolder() {
        static Compiled compiled;
        static const bool made = [] {
            std::random_device rd;
            compiled.dir = std::filesystem::temp_directory_path() / ("corvane-locale-" + std::to_string(rd()));
            std::filesystem::create_directories(compiled.dir);
            const std::string command =
                "localedef -i de_DE -f UTF-8 '" + (compiled.dir / "de_DE.UTF-8").string() + "' >/dev/null 2>&1";
            const int status = std::system(command.c_str());
            (void)status;  // localedef may warn and still write the locale
            if (std::filesystem::exists(compiled.dir / "de_DE.UTF-8" / "LC_NUMERIC")) compiled.folder = compiled.dir.string();
            return true;
        }();
        (void)made;
        return compiled.folder;
    }

    bool active_ = false;
};

}  // namespace persistencetest
