#!/usr/bin/python3
"""A WebSocket test peer on 127.0.0.1 built on python3-websockets (no code of ours).

usage: ws_peer.py SCRIPT.json [--cert CERT --key KEY]

SCRIPT.json is a list of actions run for every connection:
  ["frame", fin, opcode, hex]   one raw frame (1 text, 2 binary, 0 continuation)
  ["text", str] / ["binary", hex]   one whole message
  ["flood", count, str]         count text messages as fast as possible
  ["close", code, reason]       the closing handshake
  ["echo"]                      from here on, log every message and send it back as text
Stdout: "PORT n" first, then "CONNECT target", "RECV text|binary hex", "CLOSED code reason".
"""
import asyncio
import json
import ssl
import sys

import websockets


def log(line):
    print(line, flush=True)


async def run(script, tls):
    async def handler(ws, path=None):
        log("CONNECT " + (path or ws.path))
        try:
            for action in script:
                kind = action[0]
                if kind == "frame":
                    await ws.write_frame(bool(action[1]), int(action[2]), bytes.fromhex(action[3]))
                elif kind == "text":
                    await ws.send(action[1])
                elif kind == "binary":
                    await ws.send(bytes.fromhex(action[1]))
                elif kind == "flood":
                    for i in range(int(action[1])):
                        await ws.send(action[2] + str(i))
                elif kind == "close":
                    await ws.close(int(action[1]), action[2])
                elif kind == "echo":
                    async for message in ws:
                        data = message if isinstance(message, bytes) else message.encode()
                        log("RECV " + ("binary " if isinstance(message, bytes) else "text ") + data.hex())
                        await ws.send(data.decode("utf-8", "replace"))
            await ws.wait_closed()
        except websockets.ConnectionClosed:
            pass
        log("CLOSED %s %s" % (ws.close_code, ws.close_reason))

    async with websockets.serve(handler, "127.0.0.1", 0, ssl=tls, max_size=None) as server:
        log("PORT %d" % server.sockets[0].getsockname()[1])
        await asyncio.Future()


def main():
    with open(sys.argv[1]) as f:
        script = json.load(f)
    tls = None
    if "--cert" in sys.argv:
        tls = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        tls.load_cert_chain(sys.argv[sys.argv.index("--cert") + 1], sys.argv[sys.argv.index("--key") + 1])
    try:
        asyncio.run(run(script, tls))
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
