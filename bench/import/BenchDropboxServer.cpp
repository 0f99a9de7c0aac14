// A loopback stand-in for Dropbox's API and content hosts that is fast enough to measure a
// client against: one thread per connection, the download streamed from a small buffer, so
// neither its speed nor its memory limit what is measured. Prints its port, then one line per
// request it answered.
//
//   import_bench_dropbox_server --entries N --pages P --bytes B

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// Defaults for a run without flags; main overwrites each field whose flag is given and hands a
// copy to every connection thread.
struct Settings {
    long entries = 5000;
    long pages = 3;
    long long bytes = 200LL * 1024 * 1024;
};

std::mutex printing;

// Loops because send may take only part of the buffer. MSG_NOSIGNAL makes a write to a peer that
// has gone return an error instead of raising SIGPIPE, and any error or zero return gives false.
bool sendAll(int socket, const char* data, size_t size)
{
    while (size > 0) {
        const ssize_t sent = ::send(socket, data, size, MSG_NOSIGNAL);
        if (sent <= 0)
            return false;
        data += sent;
        size -= size_t(sent);
    }
    return true;
}

void answer(int socket, const std::string& status, const std::string& type, const std::string& body)
{
    const std::string head = "HTTP/1.1 " + status + "\r\nContent-Type: " + type + "\r\nContent-Length: " + std::to_string(body.size())
                             + "\r\nConnection: close\r\n\r\n";
    // The && skips the body when the head could not be sent; a failure is otherwise ignored, as
    // the caller closes the socket either way.
    sendAll(socket, head.data(), head.size()) && sendAll(socket, body.data(), body.size());
}

// Page `page` of the listing: its share of the entries, every tenth a folder, the rest audio.
std::string listingPage(const Settings& settings, long page)
{
    // Entries are split into pages by rounding up. For example, 5000 entries in 3 pages gives 1667
    // per page: pages 0 and 1 hold 1667 each, and page 2 holds entries 3334 to 4999.
    const long perPage = (settings.entries + settings.pages - 1) / settings.pages;
    const long first = page * perPage;
    // A page past the end leaves last below first, so the loop adds nothing and the list is empty.
    const long last = std::min(settings.entries, first + perPage);
    std::string body = "{\"entries\":[";
    for (long i = first; i < last; ++i) {
        const std::string number = std::to_string(i);
        const bool folder = i % 10 == 0;
        if (i > first)
            body += ',';
        body += std::string("{\".tag\":\"") + (folder ? "folder" : "file") + "\",\"name\":\"Take " + number + (folder ? "" : ".m4a")
                + "\",\"path_lower\":\"/big/take " + number + (folder ? "" : ".m4a") + "\",\"id\":\"id:" + number + "\"}";
    }
    // The cursor is just the next page's number, which serve reads back for a continue request;
    // has_more is false on the last page, e.g. page 2 of 3.
    const bool more = page + 1 < settings.pages;
    body += "],\"cursor\":\"" + std::to_string(page + 1) + "\",\"has_more\":" + (more ? "true" : "false") + "}";
    return body;
}

void streamDownload(int socket, long long bytes)
{
    const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: " + std::to_string(bytes)
                             + "\r\nConnection: close\r\n\r\n";
    if (!sendAll(socket, head.data(), head.size()))
        return;
    // One 1 MiB chunk, filled once, is sent over and over, so the server's memory stays the same
    // whatever size is asked for.
    std::vector<char> chunk(1 << 20);
    for (size_t i = 0; i < chunk.size(); ++i)
        chunk[i] = char((i * 131) & 0xFF);
    while (bytes > 0) {
        // The last send takes what is left: 1.5 MiB goes as one full chunk, then 512 KiB.
        const size_t size = size_t(std::min<long long>(bytes, (long long)chunk.size()));
        if (!sendAll(socket, chunk.data(), size))
            return;
        bytes -= (long long)size;
    }
}

void serve(int socket, Settings settings)
{
    std::string request;
    char buffer[65536];
    size_t headEnd = std::string::npos;
    // Reads until the blank line that ends the head; a peer that closes or errors first gets no
    // answer.
    while ((headEnd = request.find("\r\n\r\n")) == std::string::npos) {
        const ssize_t got = ::recv(socket, buffer, sizeof buffer, 0);
        if (got <= 0) {
            ::close(socket);
            return;
        }
        request.append(buffer, size_t(got));
    }
    size_t length = 0;
    std::string lower = request.substr(0, headEnd);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    if (const size_t at = lower.find("content-length:"); at != std::string::npos)
        length = size_t(std::strtoull(lower.c_str() + at + 15, nullptr, 10));
    // If the peer stops sending before the declared body is in, the request is handled with what
    // arrived.
    while (request.size() < headEnd + 4 + length) {
        const ssize_t got = ::recv(socket, buffer, sizeof buffer, 0);
        if (got <= 0)
            break;
        request.append(buffer, size_t(got));
    }
    const std::string path = request.substr(request.find(' ') + 1, request.find(' ', request.find(' ') + 1) - request.find(' ') - 1);
    const std::string body = request.substr(std::min(request.size(), headEnd + 4));

    if (path == "/oauth2/token") {
        answer(socket, "200 OK", "application/json", R"({"access_token":"bench-access","expires_in":14400})");
    } else if (path == "/2/files/list_folder") {
        answer(socket, "200 OK", "application/json", listingPage(settings, 0));
    } else if (path == "/2/files/list_folder/continue") {
        const size_t at = body.find("\"cursor\":\"");
        // Skips the 10 characters of the key and its opening quote; strtol stops at the closing
        // quote. A body with no cursor asks for page 0.
        const long page = at == std::string::npos ? 0 : std::strtol(body.c_str() + at + 10, nullptr, 10);
        answer(socket, "200 OK", "application/json", listingPage(settings, page));
    } else if (path == "/2/files/download") {
        streamDownload(socket, settings.bytes);
    } else {
        answer(socket, "404 Not Found", "application/json", "{}");
    }
    ::shutdown(socket, SHUT_WR);
    ::close(socket);
    const std::lock_guard lock(printing);
    std::printf("served %s\n", path.c_str());
    // Flushed at once because stdout to a pipe is fully buffered, and the parent reads these lines
    // while the server runs.
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    Settings settings;
    // Flags are read in pairs, and a flag with no value after it, or an unknown one, is ignored.
    // --pages is held at least 1, which keeps listingPage from dividing by zero.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--entries")
            settings.entries = std::atol(argv[i + 1]);
        else if (option == "--pages")
            settings.pages = std::max(1L, std::atol(argv[i + 1]));
        else if (option == "--bytes")
            settings.bytes = std::atoll(argv[i + 1]);
    }
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    const int yes = 1;
    ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // Bound to loopback with port 0 from the zeroed address, so the system picks a free port;
    // getsockname then reads back the one chosen.
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), size) != 0 || ::listen(listener, 16) != 0
        || ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        std::perror("listen");
        return 1;
    }
    // The port is the first line of output, which the client reads to find the server.
    std::printf("%d\n", ntohs(address.sin_port));
    std::fflush(stdout);
    while (true) {
        const int socket = ::accept(listener, nullptr, nullptr);
        if (socket < 0)
            continue;
        ::setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
        // Each connection gets its own detached thread and a copy of the settings; serve closes
        // the socket itself.
        std::thread(serve, socket, settings).detach();
    }
}
