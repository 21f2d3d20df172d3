// Connection to a router or front-end server.
#pragma once

namespace scorelink {

class ServiceConnection {
 public:
  ServiceConnection() = default;
  virtual ~ServiceConnection() = default;
  ServiceConnection(const ServiceConnection&) = delete;
  ServiceConnection& operator=(const ServiceConnection&) = delete;
};

}  // namespace scorelink
