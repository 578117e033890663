#pragma once
// Fault injection and error capture for the file tests.
#include <QString>
#include <csignal>
#include <sys/resource.h>

// The message of the error of type Error that the action throws, or "<no error>".
template <typename Error, typename Action>
QString ErrorText(Action&& action)
{
    try {
        action();
    } catch (const Error& e) {
        return e.Message();
    }
    return QStringLiteral("<no error>");
}

// Lowers the file-size limit for one scope, as a quota or a full medium would.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &saved_);
        rlimit lowered = saved_;
        lowered.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &lowered);
    }
    ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &saved_); }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit saved_ {};
};
