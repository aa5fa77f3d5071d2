#!/usr/bin/env python3
"""Seeds of fuzz_raknet_datagrams: the datagrams the P2P relay simulator
(tests/sim/p2p/p2p_relay) sends to a client and to a DVR's side while they
connect, register, ask for a peer id, ask for a route and a proxy, and to a
client of the master server (a wrong password, then the right one); and
the messages they carry, as seeds of fuzz_dvrclient_p2p_messages.

  make_raknet_corpus.py BINDIR

Each seed is the target's set-up byte and the datagrams as the target reads
them ([which][length, 2 bytes little-endian][bytes]); which is 0 for the
server's datagrams (the peer the target dials), with the timers and a
Receive now and then."""
import os
import random
import socket
import struct
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, '..', 'corpus', 'fuzz_raknet_datagrams')
# The same traffic as the P2P client's handlers take it: the messages the
# pieces carry, after the kit's acceptance (16).
MESSAGES = os.path.join(HERE, '..', 'corpus', 'fuzz_dvrclient_p2p_messages')


class Raw:
    """A peer speaking the kit's wire protocol by hand."""

    def __init__(self, server):
        self.s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.s.bind(('127.0.0.1', 0))
        self.server = server
        self.guid = random.getrandbits(63) | 1
        self.seq = 0
        self.got = []

    def send(self, d):
        self.s.sendto(d, self.server)

    def connect(self, password=b''):
        self.send(bytes([1]) + struct.pack('<Q', self.guid) + bytes([len(password)]) + password)

    def message(self, m):
        self.send(bytes([4]) + struct.pack('<I', self.seq) + b'\0' + m)
        self.seq += 1

    def pump(self, seconds):
        """Takes in what comes for a while, acknowledging pieces."""
        end = time.time() + seconds
        while time.time() < end:
            self.s.settimeout(max(0.01, end - time.time()))
            try:
                d, _ = self.s.recvfrom(65536)
            except socket.timeout:
                continue
            self.got.append(d)
            if d[0] == 4 and len(d) >= 6:
                self.send(bytes([5]) + d[1:5])
            if d[0] == 8:
                self.send(bytes([9]))

    def guid_of(self):
        """The GUID of the server's acceptance."""
        for d in self.got:
            if d[0] == 2 and len(d) >= 9:
                return struct.unpack_from('<Q', d, 1)[0]
        return 0


def ask(kind, peer_id):
    m = bytearray(109)
    m[0] = kind
    m[1] = 1
    m[37:37 + len(peer_id)] = peer_id
    return bytes(m)


def seed(name, setup, datagrams):
    out = bytearray([setup])
    for i, d in enumerate(datagrams):
        which = 0 | (8 if i % 3 == 2 else 0) | (16 if i % 4 == 3 else 0)
        out += bytes([which]) + struct.pack('<H', len(d)) + d
    os.makedirs(OUT, exist_ok=True)
    with open(os.path.join(OUT, name), 'wb') as f:
        f.write(bytes(out))


def messages(name, which, datagrams):
    out = bytearray([which]) + struct.pack('<H', 1) + bytes([16])
    for d in datagrams:
        if d[0] == 4 and len(d) > 6:
            out += bytes([which]) + struct.pack('<H', len(d) - 6) + d[6:]
    with open(os.path.join(MESSAGES, name), 'wb') as f:
        f.write(bytes(out))


def main():
    bindir = sys.argv[1]
    host = '127.0.0.%d' % random.randint(100, 200)
    relay = subprocess.Popen([os.path.join(bindir, 'p2p_relay'), '--host', host, '--lifetime', '20'],
                             stdout=subprocess.PIPE)
    try:
        assert relay.stdout.readline().strip() == b'READY'
        dvr = Raw((host, 40000))
        client = Raw((host, 40000))
        dvr.connect()
        dvr.pump(0.2)
        dvr.message(bytes([150]) + b'lobby-dvr')
        dvr.pump(0.2)
        client.connect()
        client.pump(0.2)
        client.message(ask(137, b'lobby-dvr'))
        client.pump(0.3)
        target = dvr.guid
        client.message(bytes([200]) + struct.pack('<Q', target))
        client.pump(0.3)
        client.message(bytes([205]) + struct.pack('<Q', target) + struct.pack('<I', 15000))
        client.pump(0.5)
        dvr.pump(0.3)
        seed('relay_client', 0, client.got)
        seed('relay_dvr', 2, dvr.got)
        wrong = Raw((host, 40001))
        wrong.connect(b'OTHERPWD')
        wrong.pump(0.2)
        master = Raw((host, 40001))
        master.connect(b'K7WQMZTD')
        master.pump(0.2)
        master.message(ask(135, b'lobby-dvr'))
        master.pump(0.3)
        seed('master_refused', 0, wrong.got)
        seed('master_client', 1, master.got)
        # Which: 1 the traversal peer from the relay's port, 0 the master peer.
        messages('relay_sim_traffic', 1 | 4, client.got)
        messages('master_sim_traffic', 0, master.got)
        # What a client sends, as a peer that takes it in reads it: an
        # unannounced one, then one announced.
        requests = [bytes([1]) + struct.pack('<Q', client.guid) + b'\0',
                    bytes([4]) + struct.pack('<I', 0) + b'\0' + ask(137, b'lobby-dvr')]
        seed('incoming_unannounced', 2, requests)
        with open(os.path.join(OUT, 'incoming_announced'), 'wb') as f:
            f.write(bytes([2]) + b''.join(bytes([2 | 4]) + struct.pack('<H', len(d)) + d for d in requests))
    finally:
        relay.kill()
        relay.wait()


if __name__ == '__main__':
    main()
