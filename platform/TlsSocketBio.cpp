/*
 * Gives OpenSSL a BIO method table whose read and write callbacks go straight to recv and send on
 * one descriptor. NewSocketBio makes the BIO and stores the descriptor in its data pointer, where
 * the callbacks find it on each call. A call that could not proceed sets a retry flag, which lets
 * the TLS layer tell waiting from failure.
 */
#include "platform/TlsSocketBio.h"

#include <openssl/bio.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstdint>

namespace corvelin {

namespace {

int Descriptor(BIO* bio) {
    return static_cast<int>(reinterpret_cast<std::intptr_t>(BIO_get_data(bio)));
}

bool ShouldRetry(ssize_t result) {
    return result < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR);
}

int Write(BIO* bio, const char* data, int length) {
    // A flag left by an earlier call would make a hard error look like a retry, so the flags go
    // first.
    BIO_clear_retry_flags(bio);
    const ssize_t sent =
        send(Descriptor(bio), data, static_cast<std::size_t>(length), MSG_NOSIGNAL);
    if (ShouldRetry(sent)) {
        BIO_set_retry_write(bio);
    }
    return static_cast<int>(sent);
}

int Read(BIO* bio, char* buffer, int capacity) {
    BIO_clear_retry_flags(bio);
    const ssize_t received = recv(Descriptor(bio), buffer, static_cast<std::size_t>(capacity), 0);
    // A 0 from recv, the peer's close, passes through with no retry flag.
    if (ShouldRetry(received)) {
        BIO_set_retry_read(bio);
    }
    return static_cast<int>(received);
}

// Only a flush means anything to a socket; OpenSSL takes 0 for "not supported" otherwise.
long Control(BIO*, int command, long, void*) {
    return command == BIO_CTRL_FLUSH ? 1 : 0;
}

int Create(BIO* bio) {
    // BIO_read and BIO_write refuse a BIO that is not marked as initialised.
    BIO_set_init(bio, 1);
    return 1;
}

// Made once and kept for the life of the process: every BIO of this kind points at it.
BIO_METHOD* SocketMethod() {
    static BIO_METHOD* method = [] {
        BIO_METHOD* made = BIO_meth_new(
            BIO_get_new_index() | BIO_TYPE_SOURCE_SINK | BIO_TYPE_DESCRIPTOR, "corvelin socket");
        if (made != nullptr) {
            BIO_meth_set_write(made, Write);
            BIO_meth_set_read(made, Read);
            BIO_meth_set_ctrl(made, Control);
            BIO_meth_set_create(made, Create);
        }
        return made;
    }();
    return method;
}

}  // namespace

BIO* NewSocketBio(int fd) {
    BIO_METHOD* method = SocketMethod();
    BIO* bio = method != nullptr ? BIO_new(method) : nullptr;
    if (bio != nullptr) {
        BIO_set_data(bio, reinterpret_cast<void*>(static_cast<std::intptr_t>(fd)));
    }
    return bio;
}

}  // namespace corvelin
