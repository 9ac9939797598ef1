// One blocking TCP client connection with connect, send and receive time-outs and a readable
// status text. Used by one thread at a time.
#pragma once
#include <string>

namespace corrfeed {

class TcpSocket {
public:
    TcpSocket() = default;
    ~TcpSocket();
    TcpSocket(const TcpSocket&) = delete;
    TcpSocket& operator=(const TcpSocket&) = delete;

    // Connects to host:port (port is a number or a service name), trying every IPv4 and IPv6
    // address in the resolver's order. A NULL host or port keeps the one stored by an earlier
    // call. timeoutMs bounds each connect attempt and, once connected, every send and receive.
    // Returns the connected flag; the status text says why it failed.
    bool Connect(const char* host, const char* port, int timeoutMs);

    // Sends all len bytes. -1 when not connected; -2 on a socket error or send time-out (the
    // socket is closed); otherwise the bytes sent.
    int SendBuf(const char* data, int len);

    // One receive of at most size bytes. -1 when not connected (status unchanged); -3 on a socket
    // error or the receive time-out (the socket is closed); 0 when the peer closed (the socket
    // stays marked connected until a send or receive fails); otherwise the bytes received.
    int RecvBuf(char* buf, int size);

    // Shuts down both directions and closes. -1 when there is no socket, else the close result.
    int Close();

    bool IsConnected() const { return connected_; }
    const std::string& Status() const { return status_; }

private:
    std::string status_;
    bool connected_ = false;
    std::string host_;
    std::string port_;
    int socket_ = -1;
};

}  // namespace corrfeed
