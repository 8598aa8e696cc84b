#include "lib/curl_sockets.hpp"

#include <sys/socket.h>

namespace tessavaron {
namespace {

curl_socket_t open_close_on_exec(void* /*unused*/, curlsocktype /*purpose*/,
                                 curl_sockaddr* address) {
  // Atomic with the socket's creation: no other thread's exec can come between.
  return ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
}

}  // namespace

void open_sockets_close_on_exec(CURL* handle) {
  curl_easy_setopt(handle, CURLOPT_OPENSOCKETFUNCTION, open_close_on_exec);
  curl_easy_setopt(handle, CURLOPT_OPENSOCKETDATA, nullptr);
}

}  // namespace tessavaron
