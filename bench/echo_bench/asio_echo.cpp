// The echo server on asio (its Windows backend is a completion port): async_accept,
// async_read_some into the connection's buffer, async_write of what was read, read again.
#include <asio.hpp>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "echo_server.h"

namespace echo_bench {

namespace {

using asio::ip::tcp;

const size_t kReadSize = 65536;

// Lives by the shared_ptr its pending handler holds: Read and Write hand it on to each other, and
// a handler that issues nothing more drops the last reference, which closes the socket and lowers
// open_. One operation is outstanding at a time, so data_ needs no lock.
class Connection : public std::enable_shared_from_this<Connection> {
 public:
  Connection(tcp::socket socket, std::atomic<long>& open) : socket_(std::move(socket)), open_(open) { ++open_; }
  ~Connection() { --open_; }

  void Read() {
    auto self = shared_from_this();
    socket_.async_read_some(asio::buffer(data_, kReadSize), [self](const asio::error_code& error, size_t bytes) {
      if (!error && bytes != 0) self->Write(bytes);
    });
  }

 private:
  void Write(size_t bytes) {
    auto self = shared_from_this();
    // async_write completes once all the bytes are out or an error ends it, so the next Read
    // cannot overwrite data_ while part of it is still unsent.
    asio::async_write(socket_, asio::buffer(data_, bytes), [self](const asio::error_code& error, size_t) {
      if (!error) self->Read();
    });
  }

  tcp::socket socket_;
  std::atomic<long>& open_;
  char data_[kReadSize];
};

class AsioEcho : public EchoServer {
 public:
  AsioEcho() : acceptor_(context_) {}
  ~AsioEcho() override { Stop(); }

  const char* Name() const override { return "asio"; }
  bool Start(unsigned threads) override {
    asio::error_code error;
    const tcp::endpoint endpoint(asio::ip::address_v4::loopback(), 0);
    acceptor_.open(endpoint.protocol(), error);
    if (!error) acceptor_.bind(endpoint, error);
    if (!error) acceptor_.listen(asio::socket_base::max_listen_connections, error);
    if (error) return false;
    port_ = acceptor_.local_endpoint().port();
    // Goes before the threads start: run returns at once from a context that has no work, and the
    // workers would end.
    Accept();
    for (unsigned i = 0; i < threads; ++i) threads_.emplace_back([this] { context_.run(); });
    return true;
  }
  unsigned short Port() const override { return port_; }
  long Open() const override { return open_; }
  void Stop() override {
    // Makes run return without waiting for pending accepts or reads, so the joins do not depend on
    // clients closing. A second call, from the destructor, finds no threads left to join.
    context_.stop();
    for (std::thread& t : threads_) t.join();
    threads_.clear();
  }

 private:
  void Accept() {
    // The next accept goes out before this connection is served, as in the other servers.
    acceptor_.async_accept([this](const asio::error_code& error, tcp::socket socket) {
      Accept();
      if (!error) {
        socket.set_option(tcp::no_delay(true));
        std::make_shared<Connection>(std::move(socket), open_)->Read();
      }
    });
  }

  asio::io_context context_;
  // Built from context_, which must therefore be declared before it.
  tcp::acceptor acceptor_;
  std::vector<std::thread> threads_;
  unsigned short port_ = 0;
  std::atomic<long> open_{0};
};

}  // namespace

EchoServer* NewAsioEcho() { return new AsioEcho; }

}  // namespace echo_bench
