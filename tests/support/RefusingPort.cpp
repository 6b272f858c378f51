#include "tests/support/RefusingPort.h"

RefusingPort::RefusingPort()
{
    // Without address sharing: a server that asks to reuse the address is refused it too.
    m_socket.bind(QHostAddress::LocalHost, 0, QAbstractSocket::DontShareAddress);
}
