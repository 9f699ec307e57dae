"""The simulator's REST API driven by the curl command, as a user of the operator's API
would drive it: a token by Basic auth, then price and deadline calls with the token.

Usage: rest_curl_interop.py PATH/TO/consulta-prazo-sim
"""

import json
import os
import subprocess
import sys
import unittest

import sanitizer_reports  # beside this script

SIMULATOR = None


def start(*args, env=None):
    process = subprocess.Popen([SIMULATOR, *args], stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE, text=True, env=env)
    return process, process.stdout.readline().strip()


def stop(process):
    process.terminate()
    _, err = process.communicate(timeout=30)
    return err


def curl(*args):
    """Runs curl; returns the status and the JSON body."""
    result = subprocess.run(["curl", "--silent", "--show-error", "--noproxy", "*",
                             "--write-out", "\n%{http_code}", *args],
                            capture_output=True, text=True, timeout=60, check=True)
    body, status = result.stdout.rsplit("\n", 1)
    return int(status), json.loads(body) if body else None


def token(base, user="sim", code="sim-codigo", postcard="0000000000"):
    return curl("--user", f"{user}:{code}", "--header", "Content-Type: application/json",
                "--data", json.dumps({"numero": postcard}),
                base + "/token/v1/autentica/cartaopostagem")


class RestWithCurl(unittest.TestCase):
    def setUp(self):
        self.process, self.base = start("--port", "0")

    def tearDown(self):
        stop(self.process)

    def bearer(self, value):
        return ["--header", "Authorization: Bearer " + value]

    def test_token_price_and_deadline(self):
        status, issued = token(self.base)
        self.assertEqual(status, 201)
        self.assertEqual(issued["zoneOffset"], "-03:00")
        self.assertRegex(issued["expiraEm"], r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d$")
        self.assertEqual(token(self.base)[1]["token"], issued["token"])

        auth = self.bearer(issued["token"])
        status, price = curl(*auth, "--get", self.base + "/preco/v1/nacional/03220",
                             "--data", "cepOrigem=12420010", "--data", "cepDestino=11420010",
                             "--data", "psObjeto=1000", "--data", "tpObjeto=2",
                             "--data", "comprimento=80", "--data", "altura=20",
                             "--data", "largura=15", "--data", "servicosAdicionais=001")
        self.assertEqual(status, 200)
        self.assertEqual(price["pcProduto"], "23,75")
        self.assertEqual(price["pcFinal"], "28,05")
        self.assertEqual(price["servicoAdicional"][0]["coServAdicional"], "001")

        status, deadline = curl(*auth, self.base + "/prazo/v1/nacional/03298"
                                "?cepOrigem=12420010&cepDestino=11420010")
        self.assertEqual(status, 200)
        self.assertEqual(deadline["prazoEntrega"], 5)
        self.assertEqual(deadline["entregaSabado"], "N")

        batch = {"idLote": "1", "parametrosPrazo": [
            {"coProduto": "03220", "nuRequisicao": "1", "cepOrigem": "12420010",
             "cepDestino": "11420010"},
            {"coProduto": "03298", "nuRequisicao": "2", "cepOrigem": "12420010",
             "cepDestino": "1142"}]}
        status, items = curl(*auth, "--header", "Content-Type: application/json",
                             "--data", json.dumps(batch), self.base + "/prazo/v1/nacional")
        self.assertEqual(status, 206)
        self.assertEqual([item["nuRequisicao"] for item in items], ["1", "2"])
        self.assertEqual(items[0]["prazoEntrega"], 1)
        self.assertEqual(items[1]["txErro"], "CEP de destino inválido.")

    def test_refusals(self):
        self.assertEqual(token(self.base, code="wrong")[0], 401)
        status, body = curl(self.base + "/prazo/v1/nacional/03220"
                            "?cepOrigem=12420010&cepDestino=11420010")
        self.assertEqual(status, 401)
        self.assertTrue(body["msgs"])
        _, issued = token(self.base, postcard="9999999999")
        status, body = curl(*self.bearer(issued["token"]), self.base +
                            "/prazo/v1/nacional/03220?cepOrigem=12420010&cepDestino=11420010")
        self.assertEqual(status, 403)
        _, issued = token(self.base)
        status, body = curl(*self.bearer(issued["token"]), "--get",
                            self.base + "/preco/v1/nacional/03220",
                            "--data", "cepOrigem=12420010", "--data", "cepDestino=1142",
                            "--data", "psObjeto=1000", "--data", "tpObjeto=1")
        self.assertEqual(status, 400)
        self.assertEqual(body["msgs"], ["CEP de destino inválido."])


class Configuration(unittest.TestCase):
    def test_credentials_from_the_environment_and_the_token_life(self):
        env = dict(os.environ, CONSULTA_SIM_USUARIO="loja", CONSULTA_SIM_CODIGO_ACESSO="k3y-x",
                   CONSULTA_SIM_CARTAO="0067599079")
        process, base = start("--port", "0", "--token-ttl", "60", env=env)
        try:
            self.assertEqual(token(base)[0], 401)
            status, first = token(base, "loja", "k3y-x", "0067599079")
            self.assertEqual(status, 201)
            # Sixty seconds of life is always within thirty minutes of expiry: a new token.
            self.assertNotEqual(token(base, "loja", "k3y-x", "0067599079")[1]["token"],
                                first["token"])
        finally:
            err = stop(process)
        self.assertIn("user loja", err)
        self.assertIn("postcard 0067599079", err)
        self.assertNotIn("k3y-x", err)

    def test_the_public_test_values_are_printed(self):
        process, _ = start("--port", "0")
        err = stop(process)
        self.assertIn("user sim, access code sim-codigo, postcard 0000000000", err)


if __name__ == "__main__":
    SIMULATOR = sys.argv.pop(1)
    sanitizer_reports.main()
