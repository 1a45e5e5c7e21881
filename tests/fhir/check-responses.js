// Checks the QuestionnaireResponses Brivane writes against the Questionnaire it exports for the
// same source: what a FHIR validator cannot know.
//   node check-responses.js choices QUESTIONNAIRE
//       prints a --choose list: one answer for every question that has answerOptions
//   node check-responses.js set-status IN STATUS OUT
//       writes IN again with another status
//   node check-responses.js check QUESTIONNAIRE STATUS RESPONSE...
//       each response answers QUESTIONNAIRE (its url|version), has STATUS and answers, an
//       authored time with its offset, and every valueCoding (system, code, display) is an
//       answerOption.valueCoding of the item of the same linkId
//   node check-responses.js --expect-invalid check ...   the same, every response rejected
//   node check-responses.js same A B
//       the two responses are equal apart from their authored time
'use strict';
const fs = require('fs');

let args = process.argv.slice(2);
const expectInvalid = args[0] === '--expect-invalid';
if (expectInvalid) args = args.slice(1);

function readJson(file) {
  return JSON.parse(fs.readFileSync(file, 'utf8'));
}

// linkId -> the item's answerOption codings, at every depth.
function optionsByLinkId(questionnaire) {
  const options = new Map();
  const visit = (items) => {
    for (const item of items || []) {
      options.set(item.linkId, (item.answerOption || []).map((o) => o.valueCoding).filter(Boolean));
      visit(item.item);
    }
  };
  visit(questionnaire.item);
  return options;
}

function canonicalOf(questionnaire) {
  return questionnaire.version ? `${questionnaire.url}|${questionnaire.version}` : questionnaire.url;
}

function sameCoding(a, b) {
  return a.system === b.system && a.code === b.code && a.display === b.display;
}

// What is wrong with one response, as lines.
function faultsOf(response, questionnaire, status) {
  const faults = [];
  if (response.resourceType !== 'QuestionnaireResponse')
    faults.push(`resourceType is ${response.resourceType}`);
  if (response.questionnaire !== canonicalOf(questionnaire))
    faults.push(`questionnaire is ${response.questionnaire}, not ${canonicalOf(questionnaire)}`);
  if (response.status !== status) faults.push(`status is ${response.status}, not ${status}`);
  if (!/T\d\d:\d\d:\d\d(\.\d+)?(Z|[+-]\d\d:\d\d)$/.test(response.authored || ''))
    faults.push(`authored ${response.authored} is not a time with its offset`);
  const options = optionsByLinkId(questionnaire);
  const items = response.item || [];
  if (items.length === 0) faults.push('it holds no answers');
  for (const item of items) {
    if (!options.has(item.linkId)) {
      faults.push(`item ${item.linkId} is not in the questionnaire`);
      continue;
    }
    for (const answer of item.answer || []) {
      const coding = answer.valueCoding;
      if (!coding || !options.get(item.linkId).some((o) => sameCoding(o, coding)))
        faults.push(`item ${item.linkId}: ${JSON.stringify(answer)} is not one of its answerOptions`);
    }
  }
  return faults;
}

const [command, ...rest] = args;
if (command === 'choices' && rest.length === 1) {
  const choices = [];
  let n = 0;
  for (const [linkId, codings] of optionsByLinkId(readJson(rest[0]))) {
    // Question ids only: comments and headings have linkIds of other forms.
    if (!/^-?\d+$/.test(linkId) || codings.length === 0) continue;
    choices.push(`${linkId}=${codings[n++ % codings.length].code}`);
  }
  if (choices.length === 0) {
    console.error(`${rest[0]}: no question with answerOptions`);
    process.exit(1);
  }
  console.log(choices.join(','));
} else if (command === 'set-status' && rest.length === 3) {
  const response = readJson(rest[0]);
  response.status = rest[1];
  fs.writeFileSync(rest[2], JSON.stringify(response, null, 2));
} else if (command === 'same' && rest.length === 2) {
  const [a, b] = rest.map((file) => {
    const response = readJson(file);
    delete response.authored;
    return response;
  });
  // Key order aside: both sides sorted the same way.
  const sorted = (value) => JSON.stringify(value, (key, v) =>
    v && typeof v === 'object' && !Array.isArray(v)
      ? Object.fromEntries(Object.keys(v).sort().map((k) => [k, v[k]]))
      : v);
  if (sorted(a) !== sorted(b)) {
    console.error(`${rest[1]} is not ${rest[0]} written again:\n${sorted(a)}\n${sorted(b)}`);
    process.exit(1);
  }
} else if (command === 'check' && rest.length >= 3) {
  const [questionnaireFile, status, ...files] = rest;
  const questionnaire = readJson(questionnaireFile);
  let failed = false;
  for (const file of files) {
    const faults = faultsOf(readJson(file), questionnaire, status);
    for (const fault of faults) console.log(`${file}: ${fault}`);
    if (expectInvalid !== (faults.length > 0)) {
      console.error(`${file}: ${expectInvalid ? 'passed, but should be rejected' : 'rejected'}`);
      failed = true;
    } else {
      console.log(`${file}: ${expectInvalid ? 'rejected as expected' : 'answers'} ${questionnaireFile}`);
    }
  }
  process.exit(failed ? 1 : 0);
} else {
  console.error('usage: node check-responses.js [--expect-invalid] check QUESTIONNAIRE STATUS FILE...\n' +
    '       node check-responses.js choices QUESTIONNAIRE\n' +
    '       node check-responses.js set-status IN STATUS OUT\n' +
    '       node check-responses.js same A B');
  process.exit(2);
}
