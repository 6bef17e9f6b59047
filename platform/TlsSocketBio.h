// The OpenSSL I/O layer under CTlsSession: reads and writes a socket descriptor the way the
// rest of the socket layer does, with send(MSG_NOSIGNAL), so that a peer that has gone away
// fails the write (EPIPE) instead of raising SIGPIPE in the host process, as OpenSSL's own
// socket layer (plain write) would.
#pragma once

typedef struct bio_st BIO;

namespace corvelin {

// A new BIO over fd (which it does not close), or null when OpenSSL cannot make one. A
// would-block or interrupted call is reported as "retry", as OpenSSL expects of a
// non-blocking descriptor.
BIO* NewSocketBio(int fd);

}  // namespace corvelin
