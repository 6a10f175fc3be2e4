/* Preloaded into a process that talks to simulated USB devices: usbdevfs
 * requests on simulated device nodes go to the simulator, every other ioctl
 * to the C library. */
#define _GNU_SOURCE
#include "usbsim_wire.h"

#include <dlfcn.h>
#include <errno.h>
#include <linux/usbdevice_fs.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

typedef int (*ioctl_fn)(int, unsigned long, ...);

static ioctl_fn next_ioctl(void)
{
    static ioctl_fn fn;
    if (!fn)
        fn = (ioctl_fn)dlsym(RTLD_NEXT, "ioctl");
    return fn;
}

struct sim_node {
    char socket_path[sizeof(((struct sockaddr_un*)0)->sun_path)];
    uint32_t device;
};

static int read_sim_node(int fd, struct sim_node* node)
{
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return 0;
    char text[512];
    const ssize_t n = pread(fd, text, sizeof text - 1, USBSIM_DESCRIPTOR_SIZE);
    if (n <= 0)
        return 0;
    text[n] = 0;
    const size_t magic = strlen(USBSIM_MAGIC);
    if ((size_t)n < magic || memcmp(text, USBSIM_MAGIC, magic) != 0)
        return 0;
    char* path = text + magic;
    char* end = strchr(path, '\n');
    if (!end || (size_t)(end - path) >= sizeof node->socket_path)
        return 0;
    *end = 0;
    strcpy(node->socket_path, path);
    node->device = (uint32_t)strtoul(end + 1, NULL, 10);
    return 1;
}

static int io_all(int sock, void* buf, size_t len, int sending)
{
    char* p = buf;
    while (len > 0) {
        const ssize_t n = sending ? send(sock, p, len, MSG_NOSIGNAL) : recv(sock, p, len, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return -1;
        p += n;
        len -= (size_t)n;
    }
    return 0;
}

/* One exchange with the simulator; IN bytes land in `in` (at most in_len). */
static int exchange(const struct sim_node* node, const struct usbsim_request* req,
                    const void* out, uint32_t out_len, void* in, uint32_t in_len)
{
    const int sock = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (sock < 0) {
        errno = ENODEV;
        return -1;
    }
    struct sockaddr_un addr;
    memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    strcpy(addr.sun_path, node->socket_path);
    struct usbsim_reply reply;
    int ok = connect(sock, (struct sockaddr*)&addr, sizeof addr) == 0 &&
             io_all(sock, (void*)req, sizeof *req, 1) == 0 &&
             (out_len == 0 || io_all(sock, (void*)out, out_len, 1) == 0) &&
             io_all(sock, &reply, sizeof reply, 0) == 0 && reply.len <= in_len &&
             (reply.len == 0 || io_all(sock, in, reply.len, 0) == 0);
    close(sock);
    if (!ok) {
        errno = ENODEV;
        return -1;
    }
    if (reply.result < 0) {
        errno = reply.error;
        return -1;
    }
    return reply.result;
}

static int sim_ioctl(const struct sim_node* node, unsigned long request, void* arg)
{
    struct usbsim_request req;
    memset(&req, 0, sizeof req);
    req.device = node->device;
    if (request == USBDEVFS_CONTROL) {
        struct usbdevfs_ctrltransfer* ctrl = arg;
        req.op = USBSIM_OP_CONTROL;
        req.bRequestType = ctrl->bRequestType;
        req.bRequest = ctrl->bRequest;
        req.wValue = ctrl->wValue;
        req.wIndex = ctrl->wIndex;
        req.wLength = ctrl->wLength;
        req.timeout = ctrl->timeout;
        if (ctrl->bRequestType & 0x80)
            return exchange(node, &req, NULL, 0, ctrl->data, ctrl->wLength);
        return exchange(node, &req, ctrl->data, ctrl->wLength, NULL, 0);
    }
    if (request == USBDEVFS_BULK) {
        struct usbdevfs_bulktransfer* bulk = arg;
        req.op = USBSIM_OP_BULK;
        req.ep = bulk->ep;
        req.len = bulk->len;
        req.timeout = bulk->timeout;
        if (bulk->ep & 0x80)
            return exchange(node, &req, NULL, 0, bulk->data, bulk->len);
        return exchange(node, &req, bulk->data, bulk->len, NULL, 0);
    }
    if (request == USBDEVFS_CLEAR_HALT || request == USBDEVFS_RESETEP) {
        req.op = request == USBDEVFS_CLEAR_HALT ? USBSIM_OP_CLEAR_HALT : USBSIM_OP_RESETEP;
        req.ep = *(unsigned int*)arg;
        return exchange(node, &req, NULL, 0, NULL, 0);
    }
    req.op = request == USBDEVFS_RESET ? USBSIM_OP_RESET : USBSIM_OP_OTHER;
    return exchange(node, &req, NULL, 0, NULL, 0);
}

int ioctl(int fd, unsigned long request, ...)
{
    va_list ap;
    va_start(ap, request);
    void* arg = va_arg(ap, void*);
    va_end(ap);
    if (_IOC_TYPE(request) == 'U') {
        struct sim_node node;
        if (read_sim_node(fd, &node))
            return sim_ioctl(&node, request, arg);
    }
    return next_ioctl()(fd, request, arg);
}
