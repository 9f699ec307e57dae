"""The consulta-prazo-sim program as a process: the base URL on the first line of
output once it accepts connections, a clean stop on SIGINT and SIGTERM, and a clear
message with exit status 1 for a port that is taken.

Usage: sim_process_test.py PATH/TO/consulta-prazo-sim
"""

import signal
import subprocess
import sys
import unittest
import urllib.request

import sanitizer_reports  # beside this script

SIMULATOR = None


def start(*args):
    process = subprocess.Popen([SIMULATOR, *args], stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE, text=True)
    return process, process.stdout.readline().strip()


def fetch(url):
    opener = urllib.request.build_opener(urllib.request.ProxyHandler({}))  # loopback only
    with opener.open(url, timeout=30) as reply:
        return reply.status, reply.read()


class SimulatorProcess(unittest.TestCase):
    def test_prints_its_url_once_serving_and_stops_on_each_signal(self):
        for stop in (signal.SIGINT, signal.SIGTERM):
            process, base_url = start("--port", "0")
            try:
                self.assertRegex(base_url, r"^http://127\.0\.0\.1:[0-9]+$")
                # Accepting as soon as the line is out: no retry needed.
                status, body = fetch(base_url + "/calculador/CalcPrecoPrazo.asmx?WSDL")
                self.assertEqual(status, 200)
                self.assertIn(b'location="' + base_url.encode() +
                              b'/calculador/CalcPrecoPrazo.asmx"', body)
            finally:
                process.send_signal(stop)
                _, err = process.communicate(timeout=30)
            self.assertEqual(process.returncode, 0, err)
            self.assertIn("stopped", err)

    def test_a_taken_port_is_reported_clearly(self):
        first, base_url = start("--port", "0")
        try:
            port = base_url.rsplit(":", 1)[1]
            second = subprocess.run([SIMULATOR, "--port", port], capture_output=True,
                                    text=True, timeout=30)
            self.assertEqual(second.returncode, 1)
            self.assertEqual(second.stdout, "")
            self.assertIn("cannot listen on 127.0.0.1:%s (port in use" % port, second.stderr)
        finally:
            first.send_signal(signal.SIGTERM)
            first.communicate(timeout=30)

    def test_bad_options_are_refused(self):
        for args in (["--port", "70000"], ["--port", "x"], ["--nope"]):
            result = subprocess.run([SIMULATOR, *args], capture_output=True, text=True,
                                    timeout=30)
            self.assertNotEqual(result.returncode, 0, args)
            self.assertEqual(result.stdout, "", args)


if __name__ == "__main__":
    SIMULATOR = sys.argv.pop(1)
    sanitizer_reports.main()
