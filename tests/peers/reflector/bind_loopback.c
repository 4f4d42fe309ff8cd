/* Preloaded into the reflector server, which has no listen-address option and binds 0.0.0.0: a bind to the
 * IPv4 wildcard goes to $ORVENDA_BIND_ADDR (default 127.0.0.1) instead, the IPv6 wildcard to ::1, so the test
 * server is reachable on loopback only. */
#define _GNU_SOURCE
#include <arpa/inet.h>
#include <dlfcn.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>

int bind(int fd, const struct sockaddr *addr, socklen_t len)
{
  static int (*next_bind)(int, const struct sockaddr *, socklen_t);
  if (!next_bind) next_bind = (int (*)(int, const struct sockaddr *, socklen_t))dlsym(RTLD_NEXT, "bind");
  if (addr && addr->sa_family == AF_INET && len >= (socklen_t)sizeof(struct sockaddr_in) &&
      ((const struct sockaddr_in *)addr)->sin_addr.s_addr == htonl(INADDR_ANY)) {
    struct sockaddr_in v4 = *(const struct sockaddr_in *)addr;
    const char *want = getenv("ORVENDA_BIND_ADDR");
    if (!want || inet_pton(AF_INET, want, &v4.sin_addr) != 1) v4.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return next_bind(fd, (const struct sockaddr *)&v4, sizeof v4);
  }
  if (addr && addr->sa_family == AF_INET6 && len >= (socklen_t)sizeof(struct sockaddr_in6) &&
      memcmp(&((const struct sockaddr_in6 *)addr)->sin6_addr, &in6addr_any, sizeof in6addr_any) == 0) {
    struct sockaddr_in6 v6 = *(const struct sockaddr_in6 *)addr;
    v6.sin6_addr = in6addr_loopback;
    return next_bind(fd, (const struct sockaddr *)&v6, sizeof v6);
  }
  return next_bind(fd, addr, len);
}
