#!/usr/bin/python3
"""A standard XMPP client as the app's partner in the interoperability tests: slixmpp (Debian's
python3-slixmpp), signed in as one account over STARTTLS with the test server's authority.

It reads one JSON request a line on stdin and writes one JSON object a line on stdout: each
request is answered by {"event": "done", "seq": ..., ...}, and what the server sends comes as
"online", "message" and "presence" events with the stanza's XML; a "disco" event says it has
answered a service discovery request (what it sends later goes after that answer).

It says it is a person's client (identity client/pc), as Dino and Gajim do, unless told another
identity: "client/bot/NAME" makes it a bot, whose messages may offer quick responses."""

import argparse
import asyncio
import base64
import hashlib
import json
import os
import ssl
import sys
import urllib.request

from slixmpp import ClientXMPP
from slixmpp.xmlstream import ET
from slixmpp.xmlstream.handler import Callback
from slixmpp.xmlstream.matcher import StanzaPath

RECEIPTS = 'urn:xmpp:receipts'
MARKERS = 'urn:xmpp:chat-markers:0'
OOB = 'jabber:x:oob'
HINTS = 'urn:xmpp:hints'
SID = 'urn:xmpp:sid:0'
UPLOAD = 'urn:xmpp:http:upload:0'
DISCO_INFO = 'http://jabber.org/protocol/disco#info'
QUICK_RESPONSE = 'urn:xmpp:tmp:quick-response'


def emit(event, **fields):
    fields['event'] = event
    sys.stdout.write(json.dumps(fields, ensure_ascii=False) + '\n')
    sys.stdout.flush()


class Peer(ClientXMPP):
    def __init__(self, options):
        super().__init__(options.jid, options.password)
        self.options = options
        self.ca_certs = options.ca
        # Friend requests are answered by the test, not by the library (False would refuse them).
        self.roster.auto_authorize = None
        self.roster.auto_subscribe = False
        self.register_plugin('xep_0030')
        category, itype, name = (options.identity.split('/', 2) + ['', ''])[:3]
        self['xep_0030'].add_identity(category=category, itype=itype, name=name)
        self.add_filter('out', self.on_out)
        # Its capabilities name slixmpp, or the node it is told to (standing in for another client).
        self.register_plugin('xep_0115', {'caps_node': options.caps_node} if options.caps_node else None)
        # Receipts: answered ("auto"), answered for texts but not for files ("texts", as Dino
        # does), advertised but never sent ("silent"), or not spoken.
        if options.receipts != 'none':
            self.register_plugin('xep_0184', {'auto_ack': options.receipts == 'auto', 'auto_request': False})
        self.register_handler(Callback('messages', StanzaPath('message'), self.on_message))
        self.register_handler(Callback('presences', StanzaPath('presence'), self.on_presence))
        self.add_event_handler('session_start', self.on_session_start)
        self.online = asyncio.Event()

    async def on_session_start(self, _):
        await self.get_roster()
        # Every available presence names the client's capabilities.
        await self['xep_0115'].update_caps(broadcast=False)
        self.send_presence()
        self.online.set()
        emit('online', jid=str(self.boundjid))

    def on_message(self, message):
        emit('message', **{'from': str(message['from']), 'id': message.xml.get('id'), 'type': message['type'],
                           'body': message['body'], 'xml': str(message)})
        if (self.options.receipts == 'texts' and message.xml.find('{%s}request' % RECEIPTS) is not None
                and message.xml.find('{%s}x' % OOB) is None and message.xml.get('id')):
            self['xep_0184'].ack(message)

    def on_out(self, stanza):
        if (stanza.name == 'iq' and stanza['type'] == 'result'
                and stanza.xml.find('{%s}query' % DISCO_INFO) is not None):
            emit('disco', to=str(stanza['to']))
        return stanza

    def on_presence(self, presence):
        emit('presence', **{'from': str(presence['from']), 'type': presence.xml.get('type', ''),
                            'xml': str(presence)})

    def tls_context(self):
        return ssl.create_default_context(cafile=self.options.ca)

    async def handle(self, request):
        op = request['op']
        answer = {}
        if op == 'send':
            message = self.make_message(mto=request['to'], mbody=request.get('body'), mtype='chat')
            if request.get('id') is None:
                del message['id']
            else:
                message['id'] = request['id']
            if request.get('request'):
                message.xml.append(ET.Element('{%s}request' % RECEIPTS))
            if request.get('markable'):
                message.xml.append(ET.Element('{%s}markable' % MARKERS))
            if request.get('oob'):
                x = ET.SubElement(message.xml, '{%s}x' % OOB)
                ET.SubElement(x, '{%s}url' % OOB).text = request['oob']
            # Quick responses (XEP-0439): {"value": ..., "label": ...} each, the label optional.
            for response in request.get('responses', []):
                attributes = {'value': response['value']}
                if response.get('label') is not None:
                    attributes['label'] = response['label']
                ET.SubElement(message.xml, '{%s}response' % QUICK_RESPONSE, attributes)
            message.send()
            answer['xml'] = str(message)
        elif op == 'marker':
            # A chat marker ("displayed", "acknowledged", "received"), or with "xmlns" RECEIPTS a
            # receipt, as Gajim 1.7 sends them: with an id of its own, named again as its
            # origin-id, and a receipt asks to be stored.
            xmlns = request.get('xmlns', MARKERS)
            message = self.make_message(mto=request['to'], mtype='chat')
            message['id'] = self.new_id()
            ET.SubElement(message.xml, '{%s}%s' % (xmlns, request['marker']), id=request['id'])
            if xmlns == RECEIPTS:
                ET.SubElement(message.xml, '{%s}store' % HINTS)
            ET.SubElement(message.xml, '{%s}origin-id' % SID, id=message['id'])
            message.send()
            answer['xml'] = str(message)
        elif op == 'bounce':
            # A message returned from this device's address, as its server returns one it could
            # not hand to the device's session.
            message = self.make_message(mto=request['to'], mtype='error')
            message['id'] = request['id']
            error = ET.SubElement(message.xml, '{jabber:client}error', type='cancel')
            ET.SubElement(error, '{urn:ietf:params:xml:ns:xmpp-stanzas}service-unavailable')
            message.send()
        elif op == 'presence':
            self.send_presence(pshow=request.get('show') or None)
        elif op in ('subscribe', 'subscribed', 'unsubscribed'):
            self.send_presence(pto=request['to'], ptype=op, pstatus=request.get('status'))
        elif op == 'disco':
            info = await self['xep_0030'].get_info(jid=request['jid'], node=request.get('node'), local=False)
            query = info['disco_info']
            answer['features'] = sorted(query['features'])
            answer['identities'] = [list(identity) for identity in query['identities']]
            # The verification string as XEP-0115 computes it from the answer.
            answer['ver'] = self['xep_0115'].generate_verstring(query, 'sha-1')
        elif op == 'upload':
            path = request['path']
            iq = self.make_iq_get(ito=request['service'])
            iq.xml.append(ET.Element('{%s}request' % UPLOAD, filename=os.path.basename(path),
                                     size=str(os.path.getsize(path)),
                                     **{'content-type': request['type']}))
            result = await iq.send()
            slot = result.xml.find('{%s}slot' % UPLOAD)
            put = slot.find('{%s}put' % UPLOAD)
            headers = {header.get('name'): header.text for header in put.findall('{%s}header' % UPLOAD)}
            headers['Content-Type'] = request['type']
            with open(path, 'rb') as file:
                data = file.read()
            put_request = urllib.request.Request(put.get('url'), data=data, method='PUT', headers=headers)
            await asyncio.to_thread(urllib.request.urlopen, put_request, context=self.tls_context())
            answer['url'] = slot.find('{%s}get' % UPLOAD).get('url')
        elif op == 'fetch':
            reply = await asyncio.to_thread(urllib.request.urlopen, request['url'], context=self.tls_context())
            data = reply.read()
            answer['type'] = reply.headers.get('Content-Type', '')
            answer['size'] = len(data)
            answer['head'] = base64.b64encode(data[:64]).decode()
            if request.get('path'):
                with open(request['path'], 'wb') as file:
                    file.write(data)
        elif op == 'reconnect':
            # A new session: the stream ends and signs in again.
            self.online.clear()
            await self.disconnect()
            self.connect((self.options.host, self.options.port))
            await self.online.wait()
        elif op == 'quit':
            await self.disconnect()
        else:
            raise ValueError('unknown request ' + op)
        return answer

    async def serve(self):
        reader = asyncio.StreamReader()
        loop = asyncio.get_running_loop()
        await loop.connect_read_pipe(lambda: asyncio.StreamReaderProtocol(reader), sys.stdin)
        while True:
            line = await reader.readline()
            if not line:
                break
            request = json.loads(line)
            await self.online.wait()
            try:
                answer = await asyncio.wait_for(self.handle(request), 30)
                emit('done', seq=request.get('seq'), op=request['op'], **answer)
            except Exception as error:  # reported to the test, which fails on it
                emit('done', seq=request.get('seq'), op=request['op'], error=repr(error))
            if request['op'] == 'quit':
                break


async def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--jid', required=True)
    parser.add_argument('--password', required=True)
    parser.add_argument('--host', default='127.0.0.1')
    parser.add_argument('--port', type=int, required=True)
    parser.add_argument('--ca', required=True)
    parser.add_argument('--receipts', choices=['auto', 'texts', 'silent', 'none'], default='auto')
    parser.add_argument('--caps-node')
    parser.add_argument('--identity', default='client/pc/slixmpp', help='CATEGORY/TYPE/NAME it answers discovery with')
    options = parser.parse_args()
    peer = Peer(options)
    peer.connect((options.host, options.port))
    await peer.serve()


if __name__ == '__main__':
    asyncio.run(main())
