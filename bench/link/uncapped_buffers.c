/* Preloaded into iperf3 by bench/link/run: a buffer that the program sets
 * with SO_RCVBUF or SO_SNDBUF is set with SO_RCVBUFFORCE or SO_SNDBUFFORCE
 * instead (root only), which skip the cap of net.core.rmem_max and
 * wmem_max. Those two are host-wide, and the bench changes no setting of
 * the host; on a machine of one's own, raising them does the same. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <sys/socket.h>

int setsockopt(int socket, int level, int name, const void *value, socklen_t length)
{
    static int (*real)(int, int, int, const void *, socklen_t);
    if (!real)
        real = (int (*)(int, int, int, const void *, socklen_t))dlsym(RTLD_NEXT, "setsockopt");
    if (level == SOL_SOCKET && name == SO_RCVBUF)
        name = SO_RCVBUFFORCE;
    else if (level == SOL_SOCKET && name == SO_SNDBUF)
        name = SO_SNDBUFFORCE;
    return real(socket, level, name, value, length);
}
