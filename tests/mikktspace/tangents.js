// Test oracle: reads de-indexed float32 positions (3 per corner), normals (3)
// and texture coordinates (2) from the input file, one array after the other,
// and writes the reference tangents (x, y, z, sign per corner) to the output.
'use strict';
const fs = require('fs');
const { generateTangents } = require('mikktspace');

const [input, output] = process.argv.slice(2);
const bytes = fs.readFileSync(input);
const all = new Float32Array(bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength));
const corners = all.length / 8;
const positions = all.slice(0, 3 * corners);
const normals = all.slice(3 * corners, 6 * corners);
const uvs = all.slice(6 * corners, 8 * corners);
const tangents = generateTangents(positions, normals, uvs);
fs.writeFileSync(output, Buffer.from(tangents.buffer, tangents.byteOffset, tangents.byteLength));
