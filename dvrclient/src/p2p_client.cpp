#include "p2p_client.h"

// No relay transport yet: every operation fails with "P2P Server Not Found!".
namespace {
constexpr int kReasonServerNotFound = 115;
}

CP2PClient *CP2PClient::Create() { return nullptr; }

void CP2PClient::SetServer(const char *, const char *, int) {}

int CP2PClient::Connect(const char *, int)
{
    m_reason = kReasonServerNotFound;
    return -1;
}

int CP2PClient::Send(const void *)
{
    m_reason = kReasonServerNotFound;
    return -1;
}

uint8_t *CP2PClient::Recv(int)
{
    m_reason = kReasonServerNotFound;
    return nullptr;
}

int CP2PClient::ClosePeer(int) { return 0; }
