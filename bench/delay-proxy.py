#!/usr/bin/env python3
"""A TCP proxy on 127.0.0.1 that stands in for a network with latency, for `make bench`.

  delay-proxy.py --upstream PORT [--delay-ms 50] [--port 0] [--lifetime 900] [--no-handshake]

Every byte is passed on DELAY ms after it arrived, in each direction (50 ms each way: a 100 ms round
trip); bandwidth is not limited. A new connection also pays the round trip of its TCP handshake:
nothing the client sends is passed on before one round trip after the connection was accepted
(--no-handshake: no such wait). The first line on stdout is "listening on 127.0.0.1:PORT". Stops on
SIGTERM or SIGINT, and by itself after LIFETIME seconds; at most 256 connections at a time."""
import argparse
import asyncio
import signal
import socket

MAX_CONNECTIONS = 256
CHUNK = 64 * 1024
QUEUED_CHUNKS = 256  # per direction: a reader stops while this much is in transit


async def forward(reader, writer, delay, not_before):
    """Passes reader's bytes to writer, each chunk `delay` seconds after it arrived (and not before
    `not_before`), in order; the end of the stream is passed on the same way."""
    loop = asyncio.get_running_loop()
    queue = asyncio.Queue(QUEUED_CHUNKS)

    async def read():
        while True:
            try:
                data = await reader.read(CHUNK)
            except (ConnectionError, OSError):
                data = b""
            await queue.put((max(loop.time(), not_before) + delay, data))
            if not data:
                return

    async def write():
        while True:
            due, data = await queue.get()
            wait = due - loop.time()
            if wait > 0:
                await asyncio.sleep(wait)
            try:
                if not data:
                    if writer.can_write_eof():
                        writer.write_eof()
                    return
                writer.write(data)
                await writer.drain()
            except (ConnectionError, OSError):
                return

    reading = asyncio.create_task(read())
    try:
        await write()
    finally:
        reading.cancel()


def no_delay(writer):
    sock = writer.get_extra_info("socket")
    if sock is not None:
        sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)


async def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--upstream", type=int, required=True, help="the server's port on 127.0.0.1")
    parser.add_argument("--delay-ms", type=float, default=50.0, help="one-way delay, each direction")
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--lifetime", type=float, default=900.0)
    parser.add_argument("--no-handshake", action="store_true")
    args = parser.parse_args()
    delay = args.delay_ms / 1000.0
    loop = asyncio.get_running_loop()
    open_connections = 0

    async def serve(client_reader, client_writer):
        nonlocal open_connections
        accepted = loop.time()
        if open_connections >= MAX_CONNECTIONS:
            client_writer.close()
            return
        open_connections += 1
        try:
            server_reader, server_writer = await asyncio.open_connection("127.0.0.1", args.upstream)
        except OSError:
            open_connections -= 1
            client_writer.close()
            return
        no_delay(client_writer)
        no_delay(server_writer)
        handshake = 0.0 if args.no_handshake else 2 * delay
        try:
            await asyncio.gather(forward(client_reader, server_writer, delay, accepted + handshake),
                                 forward(server_reader, client_writer, delay, accepted))
        finally:
            open_connections -= 1
            for w in (client_writer, server_writer):
                w.close()

    server = await asyncio.start_server(serve, "127.0.0.1", args.port)
    print(f"listening on 127.0.0.1:{server.sockets[0].getsockname()[1]}", flush=True)
    stop = asyncio.Event()
    for sig in (signal.SIGTERM, signal.SIGINT):
        loop.add_signal_handler(sig, stop.set)
    try:
        await asyncio.wait_for(stop.wait(), args.lifetime)
    except asyncio.TimeoutError:
        pass
    server.close()
    print("stopped", flush=True)


asyncio.run(main())
