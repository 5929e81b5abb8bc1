#!/usr/bin/python3
# A real SMTP server (aiosmtpd) for the tests, on a free loopback port.
# Each message is kept as N.eml (the data) and N.env (MAIL FROM, then one
# RCPT TO a line). Recipients whose local part starts with "refused" get 550.
# Usage: smtp-server.py FOLDER; the first output line names the port.
import asyncio
import os
import signal
import socket
import sys

from aiosmtpd.smtp import SMTP


class Keeper:
    def __init__(self, folder):
        self.folder = folder
        self.count = 0

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if address.split("@")[0].startswith("refused"):
            return "550 5.1.1 No such user here"
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        self.count += 1
        base = os.path.join(self.folder, str(self.count))
        with open(base + ".eml.part", "wb") as f:
            f.write(envelope.original_content)
        with open(base + ".env", "w") as f:
            f.write(envelope.mail_from + "\n" + "".join(r + "\n" for r in envelope.rcpt_tos))
        os.rename(base + ".eml.part", base + ".eml")
        return "250 Message accepted for delivery"


def main():
    folder = sys.argv[1]
    # The listening socket is ours from the start, so no other server can
    # take its port between choosing and listening.
    sock = socket.socket()
    sock.bind(("127.0.0.1", 0))
    sock.listen(16)
    loop = asyncio.new_event_loop()
    keeper = Keeper(folder)
    server = loop.run_until_complete(
        loop.create_server(lambda: SMTP(keeper, hostname="smtp.test"), sock=sock))
    print("listening on %d" % sock.getsockname()[1], flush=True)
    for sig in (signal.SIGTERM, signal.SIGINT):
        loop.add_signal_handler(sig, loop.stop)
    loop.run_forever()
    server.close()


if __name__ == "__main__":
    main()
