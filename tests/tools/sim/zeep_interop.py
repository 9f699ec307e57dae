"""Interop of the simulator with a SOAP client nobody here wrote: Python's zeep.

Starts the built simulator on a free loopback port, reads its base URL from the first
line of its output, loads the service description with zeep and calls CalcPrecoPrazo
and CalcPrazo through the SOAP 1.1 port, checking the records zeep decodes. Then stops
the simulator with SIGTERM and checks that it exits cleanly.

Usage: zeep_interop.py PATH/TO/consulta-prazo-sim
"""

import decimal
import signal
import subprocess
import sys
import unittest

import requests
import zeep
import zeep.exceptions
import zeep.transports

import sanitizer_reports  # beside this script

SIMULATOR = None


class ZeepInterop(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.process = subprocess.Popen(
            [SIMULATOR, "--port", "0"], stdout=subprocess.PIPE, text=True)
        cls.base_url = cls.process.stdout.readline().strip()
        if not cls.base_url.startswith("http://127.0.0.1:"):
            cls.process.kill()
            raise RuntimeError("simulator printed no base URL: %r" % cls.base_url)
        session = requests.Session()
        session.trust_env = False  # no proxy from the environment: loopback only
        transport = zeep.transports.Transport(session=session, timeout=30)
        cls.client = zeep.Client(
            cls.base_url + "/calculador/CalcPrecoPrazo.asmx?WSDL", transport=transport)
        cls.service = cls.client.bind("CalcPrecoPrazoWS", "CalcPrecoPrazoWSSoap")

    @classmethod
    def tearDownClass(cls):
        # An idle kept-alive connection would hold the server's worker until its
        # keep-alive time-out; a client that is done closes it.
        cls.client.transport.session.close()
        cls.process.send_signal(signal.SIGTERM)
        status = cls.process.wait(timeout=30)
        cls.process.stdout.close()
        if status != 0:
            raise RuntimeError("simulator exited with status %d after SIGTERM" % status)

    def test_description_names_the_simulator_and_the_nine_operations(self):
        port = self.client.wsdl.services["CalcPrecoPrazoWS"].ports["CalcPrecoPrazoWSSoap"]
        self.assertEqual(port.binding_options["address"],
                         self.base_url + "/calculador/CalcPrecoPrazo.asmx")
        operations = set(port.binding._operations.keys())
        self.assertEqual(operations, {
            "CalcPrecoPrazo", "CalcPrecoPrazoData", "CalcPrecoPrazoRestricao", "CalcPreco",
            "CalcPrecoData", "CalcPrazo", "CalcPrazoData", "CalcPrazoRestricao",
            "CalcPrecoFAC"})

    def test_calc_preco_prazo_two_services_with_fees(self):
        result = self.service.CalcPrecoPrazo(
            nCdEmpresa="", sDsSenha="", nCdServico="40010,41106", sCepOrigem="12420010",
            sCepDestino="11420010", nVlPeso="2,5", nCdFormato=1,
            nVlComprimento=decimal.Decimal("80"), nVlAltura=decimal.Decimal("20"),
            nVlLargura=decimal.Decimal("15"), nVlDiametro=decimal.Decimal("0"),
            sCdMaoPropria="S", nVlValorDeclarado=decimal.Decimal("9000"),
            sCdAvisoRecebimento="S")
        records = result.cServico
        self.assertEqual([r.Codigo for r in records], [40010, 41106])
        sedex = records[0]
        self.assertEqual(sedex.Erro, "0")
        self.assertEqual(sedex.ValorSemAdicionais, "30,55")
        self.assertEqual(sedex.ValorMaoPropria, "5,50")
        self.assertEqual(sedex.ValorAvisoRecebimento, "4,30")
        self.assertEqual(sedex.ValorValorDeclarado, "63,00")
        self.assertEqual(sedex.Valor, "103,35")
        self.assertEqual(sedex.PrazoEntrega, "1")
        self.assertEqual((sedex.EntregaDomiciliar, sedex.EntregaSabado), ("S", "S"))
        self.assertEqual(records[1].PrazoEntrega, "5")
        self.assertEqual(records[1].EntregaSabado, "N")

    def test_calc_preco_prazo_error_record(self):
        result = self.service.CalcPrecoPrazo(
            nCdEmpresa="", sDsSenha="", nCdServico="40010", sCepOrigem="12420010",
            sCepDestino="1142001", nVlPeso="1", nCdFormato=1,
            nVlComprimento=decimal.Decimal("80"), nVlAltura=decimal.Decimal("20"),
            nVlLargura=decimal.Decimal("15"), nVlDiametro=decimal.Decimal("0"),
            sCdMaoPropria="N", nVlValorDeclarado=decimal.Decimal("0"),
            sCdAvisoRecebimento="N")
        record = result.cServico[0]
        self.assertEqual(record.Erro, "-3")
        self.assertEqual(record.MsgErro, "CEP de destino inválido.")
        self.assertEqual(record.Valor, "0,00")

    def test_calc_prazo_deadlines_without_prices(self):
        result = self.service.CalcPrazo(
            nCdServico="40010,41106,40290", sCepOrigem="01310100", sCepDestino="90619900")
        records = result.cServico
        self.assertEqual([r.Codigo for r in records], [40010, 41106, 40290])
        self.assertEqual([r.PrazoEntrega for r in records], ["4", "10", "0"])
        self.assertEqual([r.Erro for r in records], ["0", "0", "-6"])
        self.assertIsNone(records[0].Valor)
        self.assertEqual(records[2].MsgErro, "Serviço indisponível para o trecho informado.")


if __name__ == "__main__":
    SIMULATOR = sys.argv.pop(1)
    sanitizer_reports.main()
