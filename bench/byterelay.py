#!/usr/bin/env python3
"""A loopback TCP relay that counts what goes over each connection.

    byterelay.py TARGET_PORT REPORT_FILE

Listens on a free port of 127.0.0.1 (printed on the first line of standard output), forwards
every connection to 127.0.0.1:TARGET_PORT and, when a connection ends, appends one JSON line to
REPORT_FILE: bytes each way, the number of round trips (each time the client sends after the
server has answered, or first), and the same counts up to the first client message that names a
question table ("dbo."), which is where connecting, authentication and the session's set-up end.
The contents are not kept. Stops on SIGTERM.
"""
import asyncio
import json
import signal
import sys


class Counts:
    def __init__(self):
        self.up = 0
        self.down = 0
        self.round_trips = 0
        self.last = None  # "up" or "down"
        self.setup = None  # the counts before the first statement naming dbo.

    def record(self, direction, data):
        if direction == "up":
            if self.setup is None and b"dbo." in data:
                self.setup = {"up": self.up, "down": self.down, "round_trips": self.round_trips}
            if self.last != "up":
                self.round_trips += 1
            self.up += len(data)
        else:
            self.down += len(data)
        self.last = direction


async def pump(reader, writer, direction, counts):
    try:
        while True:
            data = await reader.read(65536)
            if not data:
                break
            counts.record(direction, data)
            writer.write(data)
            await writer.drain()
    except ConnectionError:
        pass
    finally:
        try:
            writer.close()
        except Exception:
            pass


async def main():
    target_port = int(sys.argv[1])
    report = sys.argv[2]

    async def handle(client_reader, client_writer):
        counts = Counts()
        server_reader, server_writer = await asyncio.open_connection("127.0.0.1", target_port)
        await asyncio.gather(
            pump(client_reader, server_writer, "up", counts),
            pump(server_reader, client_writer, "down", counts),
        )
        with open(report, "a") as out:
            out.write(json.dumps({"up": counts.up, "down": counts.down,
                                  "round_trips": counts.round_trips,
                                  "setup": counts.setup}) + "\n")

    server = await asyncio.start_server(handle, "127.0.0.1", 0)
    print(server.sockets[0].getsockname()[1], flush=True)
    stop = asyncio.Event()
    asyncio.get_running_loop().add_signal_handler(signal.SIGTERM, stop.set)
    async with server:
        await stop.wait()


asyncio.run(main())
