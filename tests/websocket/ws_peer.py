#!/usr/bin/python3
"""A WebSocket test peer on 127.0.0.1 built on python3-websockets (no code of ours).

usage: ws_peer.py SCRIPT.json [--cert CERT --key KEY] [--port N]

SCRIPT.json is a list of actions run for every connection:
  ["frame", fin, opcode, hex]   one frame (1 text, 2 binary, 0 continuation)
  ["raw", hex]                  bytes written to the connection as they are, in one write (frames of
                                our own making, bad ones included)
  ["text", str] / ["binary", hex]   one whole message
  ["flood", count, str]         count text messages as fast as possible
  ["close", code, reason]       the closing handshake
  ["echo"]                      from here on, log every message and send it back as text
  ["silent"]                    from here on, read nothing (no ping is answered, no close either) and
                                keep the TCP connection open
After the script the peer waits for the end of the connection, answering pings.
Stdout: "PORT n" first, then "CONNECT target", "RECV text|binary hex", "PING" for every ping answered,
"SILENT", "CLOSED code reason".
"""
import asyncio
import json
import ssl
import sys

import websockets


def log(line):
    print(line, flush=True)


class Protocol(websockets.WebSocketServerProtocol):
    """Logs every ping it answers."""

    async def pong(self, data=b""):
        log("PING")
        await super().pong(data)


async def run(script, tls, port):
    async def handler(ws, path=None):
        log("CONNECT " + (path or ws.path))
        try:
            for action in script:
                kind = action[0]
                if kind == "frame":
                    await ws.write_frame(bool(action[1]), int(action[2]), bytes.fromhex(action[3]))
                elif kind == "raw":
                    ws.transport.write(bytes.fromhex(action[1]))
                elif kind == "text":
                    await ws.send(action[1])
                elif kind == "binary":
                    await ws.send(bytes.fromhex(action[1]))
                elif kind == "flood":
                    for i in range(int(action[1])):
                        await ws.send(action[2] + str(i))
                elif kind == "close":
                    await ws.close(int(action[1]), action[2])
                elif kind == "silent":
                    ws.transport.pause_reading()
                    log("SILENT")
                    await asyncio.Future()
                elif kind == "echo":
                    async for message in ws:
                        data = message if isinstance(message, bytes) else message.encode()
                        log("RECV " + ("binary " if isinstance(message, bytes) else "text ") + data.hex())
                        await ws.send(data.decode("utf-8", "replace"))
            await ws.wait_closed()
        except websockets.ConnectionClosed:
            pass
        log("CLOSED %s %s" % (ws.close_code, ws.close_reason))

    # No pings of its own: the client's keep-alive is what the tests watch.
    async with websockets.serve(handler, "127.0.0.1", port, ssl=tls, max_size=None, ping_interval=None,
                                create_protocol=Protocol) as server:
        log("PORT %d" % server.sockets[0].getsockname()[1])
        await asyncio.Future()


def main():
    with open(sys.argv[1]) as f:
        script = json.load(f)
    tls = None
    if "--cert" in sys.argv:
        tls = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        tls.load_cert_chain(sys.argv[sys.argv.index("--cert") + 1], sys.argv[sys.argv.index("--key") + 1])
    port = int(sys.argv[sys.argv.index("--port") + 1]) if "--port" in sys.argv else 0
    try:
        asyncio.run(run(script, tls, port))
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
