// The queue directory's change watch (inotify).
#include "QueueWatch.h"

#include <sys/inotify.h>

#include <cstring>
#include <string_view>

namespace qv::sortwell {

// The descriptor is non-blocking so that TakeMessageArrivals can read until the queue of events
// runs dry, rather than stopping in read. Only IN_MOVED_TO and IN_CLOSE_WRITE are asked for, so a
// writer's file counts only once it is renamed in or closed. When adding the watch fails, the
// inotify descriptor is replaced with an empty one, which Descriptor then reports.
CQueueWatch::CQueueWatch(const std::string& directory)
    : watch_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    if (!watch_) return;
    if (::inotify_add_watch(watch_.Get(), directory.c_str(),
                            IN_MOVED_TO | IN_CLOSE_WRITE | IN_ONLYDIR) < 0)
        watch_ = CFileDescriptor();
}

// Reads until nothing is left, even after an ".eml" arrival is seen, so that the descriptor is no
// longer readable and the next poll waits again.
bool CQueueWatch::TakeMessageArrivals() {
    bool arrived = false;
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        const ssize_t count = ::read(watch_.Get(), buffer, sizeof buffer);
        if (count <= 0) return arrived;  // nothing more waiting (EAGAIN), or no watch
        for (ssize_t at = 0; at < count;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            // event->len counts the name's trailing NUL padding, so strlen gives the real length;
            // len 0 means no name is attached.
            const std::string_view name(event->name, event->len > 0 ? std::strlen(event->name) : 0);
            arrived = arrived || name.ends_with(".eml");
            // Each record is a fixed header followed by len name bytes; a record whose name is
            // padded to 16 bytes moves `at` forward by sizeof(inotify_event) + 16.
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
}

}  // namespace qv::sortwell
